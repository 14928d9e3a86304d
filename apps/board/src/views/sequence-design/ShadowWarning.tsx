export function ShadowWarning({ name }: { name: string }) {
  return (
    <p role="status" className="rounded border border-yellow px-2 py-1 text-yellow">
      {name} shadows the built-in sequence of the same name, so this file will win wherever it is in scope. It is a fork: it stops
      receiving improvements to the built-in, and orlim will not reconcile the two. Delete the file to get the built-in back.
    </p>
  );
}
