// Where the main shell's dialogs and guide mount: the help dialog, the update
// dialog, the guide dock and chooser.
import { UpdaterDialog } from "./update-dialog/UpdaterDialog";

export interface ShellDialogsProps {
  helpOpen: boolean;
  onCloseHelp: () => void;
  updateOpen: boolean;
  onCloseUpdate: () => void;
}

export function ShellDialogs({ updateOpen, onCloseUpdate }: ShellDialogsProps) {
  return <>{updateOpen && <UpdaterDialog onClose={onCloseUpdate} />}</>;
}
