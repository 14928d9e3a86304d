import { createContext } from "react";
import type { ButtonSize } from "./button-classes";

/** The size a `Button` takes when it is given none: "md", or what its surroundings (a page header) set. */
export const ButtonSizeContext = createContext<ButtonSize>("md");
