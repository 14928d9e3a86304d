export function App() {
  return (
    <main className="flex h-full items-center justify-center" data-testid="board-root">
      <h1 className="text-2xl font-semibold tracking-tight">Orlim</h1>
    </main>
  );
}
