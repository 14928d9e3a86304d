import { ViewPlaceholder } from "./ViewPlaceholder";

export function SettingsView() {
  return <ViewPlaceholder label="Settings" />;
}
