import { fireEvent, render, screen } from "@testing-library/react";
import { installFakeRunner, printed, type FakeCliRunner } from "../../services/testing/fake-runner";
import { BindPanel } from "./BindPanel";

const project = { id: "p9", name: "Web", slug: "web", root: "/srv/web", codeIndexable: true };
const report = (outcome: string) => ({
  checkout: { root: "/src/web", gitRemote: "git@x:web.git" },
  results: [{ contextId: "T", projectId: "p9", slug: "web", root: "/src/web", outcome }],
});

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

it.each([
  ["bound", 0, "Bound at /src/web.", 1],
  ["root-taken", 1, "Not bound: another project is already bound at /src/web.", 0],
])("a %s outcome shows its text and reloads only when bound", async (outcome, code, text, reloads) => {
  fake.answer("project", printed(report(outcome), { code, stderr: code ? "pick another folder\n" : "" }));
  const onBound = vi.fn();
  render(<BindPanel project={project} contextId="T" runOptions={{ contextId: "T" }} onBound={onBound} onClose={() => {}} />);
  fireEvent.click(screen.getByText("Bind"));
  expect(await screen.findByText("Checkout folder is required.")).toBeTruthy();
  fireEvent.change(screen.getByLabelText(/^Checkout folder/), { target: { value: " /src/web " } });
  fireEvent.click(screen.getByText("Bind"));
  expect(await screen.findByText(text)).toBeTruthy();
  expect(fake.last()).toMatchObject({ args: ["bind", "--auto", "--project", "p9", "--root", "/src/web", "--context", "T"], contextId: "T" });
  expect(onBound).toHaveBeenCalledTimes(reloads);
  if (code) expect(screen.getByText("pick another folder")).toBeTruthy();
});
