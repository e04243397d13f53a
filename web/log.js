// The event log beside the view. The session's host keeps every line
// (host.logAll); the page shows only the last ShownLines, read at most once
// an animation frame and not at all while the log is hidden. A drag step
// over 10,000 items logs 60,000 key lines, which the host writes out only
// when they are read. The script door's log, from a run of its own, comes
// first.
export const ShownLines = 200;

// The last `count` lines of `text` and how many it has.
function lastLines(text, count) {
  let lines = 0, from = text.length;
  for (let at = text.lastIndexOf('\n', text.length - 2); lines < count; at = text.lastIndexOf('\n', at - 1)) {
    ++lines;
    from = at + 1;
    if (at < 0) break;
  }
  return text.slice(from);
}

export class EventLogView {
  // `pre` shows the last lines, `note` how many there are.
  constructor(pre, note) {
    this.pre = pre;
    this.note = note;
    this.hidden = false;
    this.host = null;
    this.clear();
  }

  // The log starts again (the session's host has been reset), with
  // `before` ahead of the session's lines.
  clear(before = '') {
    this.before = before;
    this.beforeLines = (before.match(/\n/g) || []).length + (before && !before.endsWith('\n') ? 1 : 0);
    this.show();
  }

  lines() { return this.beforeLines + (this.host ? this.host.logLines() : 0); }

  // The whole log.
  text() { return this.before + (this.host ? this.host.logAll() : ''); }

  setHidden(hidden) {
    this.hidden = hidden;
    this.pre.hidden = hidden;
    this.show();
  }

  // Shows the log's end with the next frame (once for any number of runs).
  show() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.render();
    });
  }

  render() {
    const session = this.host ? this.host.logLines() : 0;
    const lines = this.beforeLines + session;
    this.note.textContent = lines > ShownLines ? `${lines.toLocaleString('en')} lines, the last ${ShownLines} shown` : '';
    if (this.hidden) return;
    let shown = this.host && session ? this.host.logTail(Math.min(session, ShownLines)) : '';
    if (session < ShownLines && this.before) shown = lastLines(this.before, ShownLines - session) + shown;
    this.pre.textContent = shown;
    this.pre.scrollTop = this.pre.scrollHeight;
  }
}
