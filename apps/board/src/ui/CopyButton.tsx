import { useEffect, useRef, useState } from "react";
import { Check, Copy } from "lucide-react";
import { toastError } from "./toast-store";
import { errorText } from "./error-text";

const copiedMs = 1500;

export interface CopyButtonProps {
  text: string;
  label: string;
}

export function CopyButton({ text, label }: CopyButtonProps) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (timer.current !== null) clearTimeout(timer.current);
    };
  }, []);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      toastError(`could not copy ${label}: ${errorText(error)}`);
      return;
    }
    if (!mounted.current) return;
    setCopied(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), copiedMs);
  };

  const Icon = copied ? Check : Copy;
  return (
    <button
      type="button"
      aria-label={`Copy ${label}`}
      className="inline-flex items-center text-text-muted transition-colors hover:text-text"
      onClick={() => void copy()}
    >
      <Icon size={12} aria-hidden />
    </button>
  );
}
