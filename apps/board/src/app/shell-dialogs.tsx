// Where the main shell's dialogs and guide mount: the help dialog, the update
// dialog, the guide dock and chooser. None is built yet, so nothing shows.

export interface ShellDialogsProps {
  helpOpen: boolean;
  onCloseHelp: () => void;
  updateOpen: boolean;
  onCloseUpdate: () => void;
}

export function ShellDialogs(_props: ShellDialogsProps) {
  return null;
}
