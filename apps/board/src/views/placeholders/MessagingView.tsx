import { ViewPlaceholder } from "./ViewPlaceholder";

export function MessagingView() {
  return <ViewPlaceholder label="Messaging" />;
}
