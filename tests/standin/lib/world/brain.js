// What the brain program searches beyond memories and documents: code files of
// the indexed projects and the directive layers that apply.
export function addBrainWorld(s, world) {
  s.brain = {
    codeFiles: [
      {
        id: 'cf000000-0000-4000-8000-000000000001', projectId: world.projects.board, filePath: 'apps/board/src/views/registry.ts', language: 'typescript',
        exports: ['viewRegistry', 'selectRegisteredViews', 'registeredViews'].map((name) => ({ kind: 'const', name })),
      },
      {
        id: 'cf000000-0000-4000-8000-000000000002', projectId: world.projects.board, filePath: 'apps/board/src/services/runner.ts', language: 'typescript',
        exports: ['cliRunner', 'setCliRunner', 'stderrOf', 'exitFailureText', 'stderrOrExitText', 'runTests', 'testRunner', 'boardTests'].map((name) => ({ kind: 'function', name })),
      },
      { id: 'cf000000-0000-4000-8000-000000000003', projectId: world.projects.atlas, filePath: 'services/api/limits.go', language: 'go', exports: [{ kind: 'func', name: 'RateLimit' }], contextId: world.contexts.team },
    ],
    directives: {
      global: { layer: 'global', files: [{ path: '~/.orlim/directives/global.md', delivery: 'prepend' }] },
      project: { layer: 'project', files: [{ path: '.orlim/directives/project.md', delivery: 'prepend' }] },
    },
    // Sources the search reports as skipped: [{ source, message }].
    unavailable: [],
  };
}
