// Where a kept terminal's view is built (xterm's `open`): a place out of sight in a shadow root of
// its own. While it opens, xterm adds its style elements to its view and measures its cells, and a
// style sheet added anywhere in the page makes the next measure restyle every element of the page
// (two such measures per terminal: 40-90 ms in one turn with tens of agents, growing with the
// sidebar). Inside a shadow root only the place itself is restyled. The place carries xterm's own
// layout rules, copied from the page's style sheets, so that the cells are measured as in the page;
// the view is then moved into the page (its style sheets shared, terminalStyles.ts).

let place: HTMLElement | null = null;

/** The text of every rule of the page's style sheets that concerns xterm's elements. */
function xtermRules(): string {
  const texts: string[] = [];
  const collect = (rules: CSSRuleList) => {
    for (const rule of Array.from(rules)) {
      if (rule instanceof CSSStyleRule) {
        if (rule.selectorText.includes('xterm')) texts.push(rule.cssText);
      } else if ('cssRules' in rule && rule.cssRules instanceof CSSRuleList) {
        collect(rule.cssRules);
      }
    }
  };
  for (const sheet of Array.from(document.styleSheets)) {
    try {
      collect(sheet.cssRules);
    } catch {
      // A sheet whose rules cannot be read holds none of ours.
    }
  }
  return texts.join('\n');
}

/** The element, out of sight and laid out (800 x 600), in which kept terminals are opened. */
export function openingPlace(): HTMLElement {
  if (place?.isConnected) return place;
  const host = document.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  host.style.cssText =
    'position:fixed;left:-10000px;top:0;width:800px;height:600px;visibility:hidden;pointer-events:none;contain:strict';
  const root = host.attachShadow({ mode: 'open' });
  const rules = document.createElement('style');
  rules.textContent = xtermRules();
  root.appendChild(rules);
  place = document.createElement('div');
  place.style.cssText = 'position:absolute;inset:0';
  root.appendChild(place);
  document.body.appendChild(host);
  return place;
}
