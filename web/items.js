// The item list: a row an item, however many there are. Only the rows in
// sight exist (and a few more); scrolling makes the others, so a list of
// 100,000 items costs what one of thirty does.
const RowPixels = 20;

export class ItemList {
  // `onToggle(item)` runs when an item's box is clicked.
  constructor(container, onToggle) {
    this.container = container;
    this.onToggle = onToggle;
    this.items = [];
    this.rows = document.createElement('div');
    this.rows.className = 'item-rows';
    container.appendChild(this.rows);
    container.addEventListener('scroll', () => this.render());
  }

  show(items) {
    this.items = items;
    this.rows.style.height = `${items.length * RowPixels}px`;
    this.render();
  }

  render() {
    const c = this.container;
    const first = Math.max(0, Math.floor(c.scrollTop / RowPixels) - 5);
    const last = Math.min(this.items.length, Math.ceil((c.scrollTop + (c.clientHeight || 200)) / RowPixels) + 5);
    this.rows.textContent = '';
    for (let i = first; i < last; ++i) {
      const item = this.items[i];
      const row = document.createElement('label');
      row.style.top = `${i * RowPixels}px`;
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = item.selected;
      box.addEventListener('change', () => this.onToggle(item));
      row.append(box, ` ${item.name}`);
      this.rows.appendChild(row);
    }
  }
}
