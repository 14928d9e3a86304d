import { useContext, type ButtonHTMLAttributes, type ReactNode } from "react";
import { LoaderCircle, type LucideIcon } from "lucide-react";
import { buttonClasses, buttonIconSize, type ButtonSize, type ButtonTone, type ButtonVariant } from "./button-classes";
import { ButtonSizeContext } from "./button-size";
import { cx } from "./cx";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  tone?: ButtonTone;
  size?: ButtonSize;
  /** Shows a spinner in place of the icon; callers also pass `disabled` when it must not be clicked. */
  busy?: boolean;
  icon?: LucideIcon;
  children?: ReactNode;
}

export function Button({
  variant = "ghost",
  tone = "neutral",
  size: givenSize,
  busy = false,
  icon: Icon,
  type = "button",
  className,
  children,
  ...rest
}: ButtonProps) {
  const contextSize = useContext(ButtonSizeContext);
  const size = givenSize ?? contextSize;
  const iconSize = buttonIconSize[size];
  return (
    <button type={type} className={cx(buttonClasses(variant, tone, size), className)} {...rest}>
      {busy ? (
        <LoaderCircle size={iconSize} className="animate-spin" aria-hidden />
      ) : Icon ? (
        <Icon size={iconSize} aria-hidden />
      ) : null}
      {children}
    </button>
  );
}
