// The event log beside the view. Every line the session logs is kept, in
// the pieces it came in (text() joins them when asked); the page shows only
// the last ShownLines, at most once an animation frame and not at all while
// the log is hidden. A drag step over 10,000 items logs 60,000 key lines:
// a text node grown by them would be copied and laid out again each step.
export const ShownLines = 200;

export class EventLogView {
  // `pre` shows the last lines, `note` what is not shown.
  constructor(pre, note) {
    this.pre = pre;
    this.note = note;
    this.hidden = false;
    this.clear();
  }

  clear() {
    this.pieces = [];
    this.characters = 0;
    this.lines = 0;
    this.counted = 0;  // pieces whose lines are in `lines`
    this.show();
  }

  append(text) {
    if (!text) return;
    this.pieces.push(text);
    this.characters += text.length;
    this.show();
  }

  // The whole log.
  text() {
    if (this.pieces.length > 1) {
      this.countLines();
      this.pieces = [this.pieces.join('')];
      this.counted = 1;
    }
    return this.pieces[0] || '';
  }

  // The whole log as a file, without joining it into one string.
  blob() { return new Blob(this.pieces, { type: 'text/plain' }); }

  setHidden(hidden) {
    this.hidden = hidden;
    this.pre.hidden = hidden;
    this.show();
  }

  // Shows the log's end with the next frame (once for any number of appends).
  show() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.render();
    });
  }

  // The last ShownLines lines, from the pieces at the end.
  tail() {
    const last = this.pieces[this.pieces.length - 1] || '';
    // The log's last newline ends its last line.
    let newlines = ShownLines + (last.endsWith('\n') ? 1 : 0);
    const parts = [];
    for (let p = this.pieces.length - 1; p >= 0; --p) {
      const piece = this.pieces[p];
      for (let at = piece.lastIndexOf('\n'); at >= 0; at = at > 0 ? piece.lastIndexOf('\n', at - 1) : -1) {
        if (--newlines === 0) {
          parts.push(piece.slice(at + 1));
          return parts.reverse().join('');
        }
      }
      parts.push(piece);
    }
    return parts.reverse().join('');
  }

  countLines() {
    for (; this.counted < this.pieces.length; ++this.counted) {
      const piece = this.pieces[this.counted];
      for (let at = piece.indexOf('\n'); at >= 0; at = piece.indexOf('\n', at + 1)) ++this.lines;
    }
  }

  render() {
    this.countLines();
    const earlier = this.lines > ShownLines;
    this.note.textContent = earlier ? `${this.lines.toLocaleString('en')} lines, the last ${ShownLines} shown` : '';
    if (this.hidden) return;
    this.pre.textContent = earlier ? this.tail() : this.pieces.join('');
    this.pre.scrollTop = this.pre.scrollHeight;
  }
}
