import { guidedPaths } from "./guided-paths";
import { ModalChoice, ModalFrame } from "./ModalFrame";
import type { GuidePathId } from "./paths";

export function GuideChooser({ onPick, onSkip }: { onPick: (id: GuidePathId) => void; onSkip: () => void }) {
  return (
    <ModalFrame
      title="What do you want to do first?"
      lead="Pick one and the steps stay beside you while you work. Neither takes long, and nothing here is locked in: you can switch paths or put the guide away at any point."
      pill={
        <span className="self-start rounded-full border border-border-bright px-3 py-1 font-mono text-2xs tracking-widest text-accent uppercase">
          Getting started
        </span>
      }
      onClose={onSkip}
      footer={
        <button type="button" onClick={onSkip} className="self-start text-text-muted underline underline-offset-2 hover:text-text">
          Skip for now
        </button>
      }
    >
      {guidedPaths.map((p) => (
        <ModalChoice key={p.id} icon={p.icon} label={p.label} blurb={p.blurb} onChoose={() => onPick(p.id)} />
      ))}
    </ModalFrame>
  );
}
