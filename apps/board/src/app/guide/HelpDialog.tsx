import { BookOpen, Compass } from "lucide-react";
import { toastWarning } from "../../ui/toast-store";
import { docsSiteAddress, noDocsAddressText, openDocsSite } from "./docs";
import { ModalChoice, ModalFrame } from "./ModalFrame";

export function HelpDialog({ onClose, onOpenGuide }: { onClose: () => void; onOpenGuide: () => void }) {
  return (
    <ModalFrame
      title="Help"
      lead="Reference material lives on the docs site. If you are still finding your feet, a guided path walks you to a first result inside board."
      onClose={onClose}
    >
      <ModalChoice
        icon={BookOpen}
        label="Documentation"
        blurb={docsSiteAddress === null ? noDocsAddressText : "Guides, CLI reference and concepts. Opens in your browser."}
        title={`Documentation: ${docsSiteAddress ?? noDocsAddressText}`}
        onChoose={() => {
          onClose();
          if (docsSiteAddress === null) {
            toastWarning(noDocsAddressText);
            return;
          }
          openDocsSite().catch((error: unknown) => console.warn("[board] failed to open the docs site", error));
        }}
      />
      <ModalChoice
        icon={Compass}
        label="Guided paths"
        blurb="Step-by-step routes to a first successful run. The steps stay beside you while you work."
        onChoose={() => {
          onClose();
          onOpenGuide();
        }}
      />
    </ModalFrame>
  );
}
