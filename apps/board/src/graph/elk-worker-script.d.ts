// The engine script exports its worker-shaped class when loaded as a module.
declare module "elkjs/lib/elk-worker.min.js" {
  const script: { Worker?: new () => Worker; default?: new () => Worker };
  export default script;
}
