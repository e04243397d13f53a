// What the page shows over the view besides the scene: the handle under
// the pointer, the tool's messages and the page's own notes, the grid's
// spacing and the first-run hint. Plain elements above the canvas, so that
// they cost no redraw of the scene.
import { readQuoted } from './panels.js';

const MessageSeconds = 4;

export class Overlays {
  constructor(container) {
    this.container = container;
    this.hoverMark = this.element('hover-mark');
    this.hoverMark.hidden = true;
    this.message = this.element('view-message');
    this.message.id = 'qx-view-message';
    this.message.setAttribute('role', 'status');
    this.grid = this.element('grid-spacing');
    this.hint = this.element('first-hint');
    this.hint.hidden = true;
    this.timer = null;
  }

  element(className) {
    const e = document.createElement('div');
    e.className = `overlay ${className}`;
    this.container.appendChild(e);
    return e;
  }

  // Lights the handle at pixel `at` (null: none).
  showHover(at) {
    this.hoverMark.hidden = !at;
    if (at) {
      this.hoverMark.style.left = `${at[0]}px`;
      this.hoverMark.style.top = `${at[1]}px`;
    }
  }

  // A line of text on the view for a few seconds; `kind` error or info.
  say(text, kind = 'info') {
    this.message.textContent = text;
    this.message.dataset.kind = kind;
    this.message.hidden = false;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => { this.message.hidden = true; }, MessageSeconds * 1000);
  }

  showGrid(spacing) {
    this.grid.textContent = `grid ${+spacing.toPrecision(6)} m`;
  }

  // The first-run hint, until the first drag or until closed.
  showHint(text, onClose) {
    this.hint.textContent = text;
    const close = document.createElement('button');
    close.type = 'button';
    close.textContent = '×';
    close.title = 'Hide this hint';
    close.addEventListener('click', () => {
      this.hideHint();
      onClose();
    });
    this.hint.append(' ', close);
    this.hint.hidden = false;
  }

  hideHint() {
    this.hint.hidden = true;
  }
}

// The tool's and the commands' messages in a stretch of the event log:
// [{kind, text}] from its `message KIND "TEXT" ["SECOND"]` lines.
export function logMessages(log) {
  const found = [];
  for (const line of log.split('\n')) {
    const m = /^message (info|error|warning) (".*)$/.exec(line);
    if (!m) continue;
    const [text, rest] = readQuoted(m[2]);
    found.push({ kind: m[1], text: rest.startsWith('"') ? `${text} ${readQuoted(rest)[0]}` : text });
  }
  return found;
}
