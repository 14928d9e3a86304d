// Where the main shell's dialogs mount: the guide chooser, the help dialog
// and the update dialog.
import { RegionBoundary } from "../ui/RegionBoundary";
import { GuideChooser } from "./guide/GuideChooser";
import { HelpDialog } from "./guide/HelpDialog";
import type { GuideControls } from "./guide/state";
import { UpdaterDialog } from "./update-dialog/UpdaterDialog";

export interface ShellDialogsProps {
  helpOpen: boolean;
  onCloseHelp: () => void;
  updateOpen: boolean;
  onCloseUpdate: () => void;
  guide: GuideControls;
}

export function ShellDialogs({ helpOpen, onCloseHelp, updateOpen, onCloseUpdate, guide }: ShellDialogsProps) {
  return (
    <>
      {guide.chooserOpen ? (
        <RegionBoundary region="The guide" variant="dialog" onClose={guide.skip}>
          <GuideChooser onPick={guide.pick} onSkip={guide.skip} />
        </RegionBoundary>
      ) : null}
      {helpOpen ? (
        <RegionBoundary region="Help" variant="dialog" onClose={onCloseHelp}>
          <HelpDialog onClose={onCloseHelp} onOpenGuide={guide.openChooser} />
        </RegionBoundary>
      ) : null}
      {updateOpen ? (
        <RegionBoundary region="Updates" variant="dialog" onClose={onCloseUpdate}>
          <UpdaterDialog onClose={onCloseUpdate} />
        </RegionBoundary>
      ) : null}
    </>
  );
}
