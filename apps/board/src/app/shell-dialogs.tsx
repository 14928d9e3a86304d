// Where the main shell's dialogs mount: the guide chooser, the help dialog
// and the update dialog.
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
      {guide.chooserOpen ? <GuideChooser onPick={guide.pick} onSkip={guide.skip} /> : null}
      {helpOpen ? <HelpDialog onClose={onCloseHelp} onOpenGuide={guide.openChooser} /> : null}
      {updateOpen ? <UpdaterDialog onClose={onCloseUpdate} /> : null}
    </>
  );
}
