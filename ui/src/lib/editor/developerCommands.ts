// The two developer commands, reached from the palette: each loads its module on first use
// and shows its report in an alert and on the console.
function showReport(report: string): void {
  console.log(report);
  window.alert(report);
}

export async function runBenchmarkCommand(show: (report: string) => void = showReport): Promise<void> {
  const { runBenchmark } = await import('./benchmark');
  show(await runBenchmark(150000));
}

/** Without an open file the error goes to the console only. */
export async function runScrollTestCommand(show: (report: string) => void = showReport): Promise<void> {
  const { runScrollEditTest } = await import('./scroll-edit-test');
  let report: string;
  try {
    report = await runScrollEditTest();
  } catch (e) {
    console.error('[ScrollTest]', e instanceof Error ? e.message : e);
    return;
  }
  show(report);
}
