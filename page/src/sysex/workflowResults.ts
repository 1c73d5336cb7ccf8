// The SysEx workflows' share of the preset-action results. Until the workflows are built nothing
// here takes a result, so every one goes on to the library's own handling.
export function handleWorkflowResult(_result: Record<string, unknown>): boolean {
  return false;
}
