// Every line a flood scrolls asks xterm to redraw the selection at the next frame, and that redraw
// draws every row of the screen again, whether a selection exists or not, and whether the terminal
// is on screen or not (it does not wait, as its other drawing does, for the terminal to be seen
// again). So each printing terminal, hidden ones included, rebuilds its whole screen in the page
// once per frame on top of its normal drawing: a tenth of the page's time during a flood, and all
// of it garbage. Without a selection before and after there is nothing to redraw: the rows' text
// is drawn by the normal drawing. Reaches into xterm's drawing service, which its public interface
// does not offer; a build of xterm without it is left as it is.
type SelectionPoint = [number, number] | undefined;

interface SelectionRedraw {
  handleSelectionChanged(start: SelectionPoint, end: SelectionPoint, columnSelectMode: boolean): void;
}

function drawingOf(terminal: object): SelectionRedraw | null {
  const core = (terminal as { _core?: { _renderService?: Partial<SelectionRedraw> } })._core;
  const drawing = core?._renderService;
  if (!drawing || typeof drawing.handleSelectionChanged !== 'function') return null;
  return drawing as SelectionRedraw;
}

/**
 * Lets the opened terminal skip the redraw of a selection that neither existed nor exists now.
 * Returns whether it could.
 */
export function skipEmptySelectionRedraws(terminal: object): boolean {
  const drawing = drawingOf(terminal);
  if (!drawing) return false;
  const redraw = drawing.handleSelectionChanged;
  // A new terminal has no selection.
  let selected = false;
  drawing.handleSelectionChanged = function (this: SelectionRedraw, start, end, columnSelectMode) {
    const selects = start !== undefined || end !== undefined;
    if (!selects && !selected) return;
    selected = selects;
    redraw.call(this, start, end, columnSelectMode);
  };
  return true;
}
