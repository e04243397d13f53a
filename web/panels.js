// The panel commands' panels as forms. A command's panel is laid out from
// what the host kept of it when it closed (qx_panel: each control's kind,
// label, value, choice items and place) after a probe run that cancels at
// once. What the person does in the form becomes the queued panel actions
// of the real run: `panel set` for each value changed, `panel press` for
// each button in the order pressed, then `panel confirm` or `panel cancel`;
// the module's callbacks run as the panel plays them. Controls are named by
// number (`#N`), since two may share a label.

// The servers whose activation opens a panel.
export const PanelCommands = ['QX_TargetPos', 'QX_RotatePos', 'QX_AlignPos'];

// Pixels a panel unit, as the host's panel pictures draw it; controls sit
// a small inset from the panel's corner.
const Scale = 2;
const Inset = 4;

// A script text: words quoted as the host reads them, every byte of the
// UTF-8 text outside printable ASCII written as \xHH.
export function quote(text) {
  let out = '"';
  for (const byte of new TextEncoder().encode(text)) {
    const ch = String.fromCharCode(byte);
    if (ch === '"' || ch === '\\') out += `\\${ch}`;
    else if (byte < 0x20 || byte > 0x7e) out += `\\x${byte.toString(16).padStart(2, '0')}`;
    else out += ch;
  }
  return `${out}"`;
}

// Reads a quoted word at `text`'s start: [value, rest]; the bytes it
// spells are read as UTF-8.
export function readQuoted(text) {
  let i = 1;
  const bytes = [];
  const encoder = new TextEncoder();
  while (i < text.length && text[i] !== '"') {
    if (text[i] === '\\' && text[i + 1] === 'x') {
      bytes.push(parseInt(text.substr(i + 2, 2), 16));
      i += 4;
    } else {
      const ch = text[i] === '\\' ? text[++i] : text[i];
      bytes.push(...encoder.encode(ch));
      i += 1;
    }
  }
  return [new TextDecoder().decode(new Uint8Array(bytes)), text.slice(i + 1).trim()];
}

// A value in log form as a form shows it.
function shownValue(text) {
  return text.startsWith('"') ? readQuoted(text)[0] : text;
}

// A label as the panel shows it: the bytes a panel takes as formatting
// (below 0x20) are not drawn.
function shownLabel(label) {
  return label.replace(/[\x00-\x1f]/g, '');
}

// Why a typed value cannot be the control's, or '' when it can: the form
// refuses what the host would, before anything is played.
const NumberText = /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$|^(-?nan|[-+]?inf)$/;
export function refusal(kind, value) {
  const text = value.trim();
  if (kind === 'FloatControl' && !NumberText.test(text)) return `'${value}' is not a number`;
  // The host reads no number that overflows a double or underflows it to 0.
  if (kind === 'FloatControl' && !/n/.test(text)) {
    const number = Number(text);
    if (!Number.isFinite(number) || (number === 0 && /[1-9]/.test(text.replace(/[eE].*/, ''))))
      return `'${value}' is out of range`;
  }
  if (kind === 'IntControl' && !/^[-+]?\d+$/.test(text)) return `'${value}' is not an integer`;
  // Nor an integer past 2147483647 either way.
  if (kind === 'IntControl' && Math.abs(Number(text)) > 2147483647) return `'${value}' is out of range`;
  return '';
}

// The value words of `panel set` for a typed value.
function valueWords(kind, value) {
  return kind === 'FloatControl' || kind === 'IntControl' || kind === 'ChoiceControl' || kind === 'BoolControl'
    ? value.trim() : quote(value);
}

// One control as a positioned element: {element, input} (input null for
// a control that holds no value the person edits).
function controlElement(control, index) {
  const id = `qx-control-${index + 1}`;
  const row = document.createElement('div');
  row.className = `control ${control.kind}`;
  row.style.left = `${(Inset + control.x) * Scale}px`;
  row.style.top = `${(Inset + control.y) * Scale}px`;
  const label = shownLabel(control.label);
  const labelled = (input) => {
    if (label) {
      const text = document.createElement('label');
      text.textContent = label;
      text.htmlFor = id;
      row.appendChild(text);
    }
    input.id = id;
    input.dataset.label = control.label;
    row.appendChild(input);
    return input;
  };
  // A part of a control that holds no value the person edits.
  const part = (tag, className = '') => {
    const e = document.createElement(tag);
    e.className = className;
    e.dataset.label = control.label;
    row.appendChild(e);
    return e;
  };
  let input = null;
  switch (control.kind) {
    case 'FloatControl':
    case 'IntControl':
    case 'EditControl': {
      // A text box keeps what was typed, as a number box would not.
      const box = document.createElement('input');
      box.type = 'text';
      box.value = shownValue(control.value);
      if (control.kind !== 'EditControl') box.inputMode = 'decimal';
      // The widths the panel gives: angle fields wider than position ones,
      // an edit field counting characters.
      const units = control.kind === 'FloatControl' ? (control.style === 3 ? 84 : 72)
        : control.kind === 'IntControl' ? 60 : Math.max(1, control.width) * 5 + 6;
      row.style.width = `${units * Scale}px`;
      input = labelled(box);
      break;
    }
    case 'ChoiceControl': {
      const select = document.createElement('select');
      control.items.forEach((item, i) => {
        const option = document.createElement('option');
        option.value = String(i);
        option.textContent = shownLabel(item);
        select.appendChild(option);
      });
      select.value = control.value;
      if (!label) select.setAttribute('aria-label', control.items.map(shownLabel).join(' / '));
      input = labelled(select);
      break;
    }
    case 'BoolControl': {
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = control.value !== '0';
      input = labelled(box);
      break;
    }
    case 'ButtonControl': {
      const button = part('button');
      button.type = 'button';
      button.id = id;
      button.textContent = label;
      if (control.width > 0) button.style.width = `${control.width * Scale}px`;
      break;
    }
    case 'InfoControl':
      part('span', 'info').textContent = `${label ? `${label} ` : ''}${shownValue(control.value)}`;
      break;
    case 'BorderControl':
      part('div', 'border-line').style.width = `${(control.width > 0 ? control.width : 100) * Scale}px`;
      break;
    default:
      part('span', 'static').textContent = [label, ...control.items.map(shownLabel)].filter(Boolean).join('\n');
  }
  return { row, input };
}

// Shows `panel` (qx_panel's answer) in `container` as a form; `done(actions)`
// gets the panel statements to queue (ending in confirm or cancel). A button
// pressed plays the actions so far to the module (`press(actions)`, which
// answers the panel as it closed), so the form shows what the button's
// callback changed.
export function showPanelForm(container, server, panel, done, press) {
  container.textContent = '';
  const form = document.createElement('form');
  form.className = 'panel-form';
  form.dataset.server = server;
  form.noValidate = true;
  const title = document.createElement('h3');
  title.textContent = panel.title;
  form.appendChild(title);
  const body = document.createElement('div');
  body.className = 'panel-body';
  form.appendChild(body);
  const problem = document.createElement('p');
  problem.className = 'panel-problem';
  problem.setAttribute('role', 'alert');
  const actions = [];
  const edits = new Map();  // control index -> typed value
  const inputs = [];
  let right = panel.width, bottom = panel.height;
  panel.controls.forEach((control, index) => {
    const { row, input } = controlElement(control, index);
    body.appendChild(row);
    inputs.push(input);
    right = Math.max(right, control.x + 20);
    bottom = Math.max(bottom, control.y + 12);
    if (input) {
      const changed = () => {
        input.removeAttribute('aria-invalid');
        const value = input.type === 'checkbox' ? (input.checked ? '1' : '0') : input.value;
        edits.set(index, value);
      };
      input.addEventListener('change', changed);
      input.addEventListener('input', changed);
    }
    const button = row.querySelector('button');
    if (button) {
      button.addEventListener('click', () => {
        if (!flushEdits()) return;
        actions.push(`panel press #${index + 1}`);
        button.classList.add('pressed');
        const shown = press([...actions]);
        (shown ? shown.controls : []).forEach((after, i) => {
          const field = inputs[i];
          if (!field || edits.has(i) || after.kind !== panel.controls[i].kind) return;
          if (field.type === 'checkbox') field.checked = after.value !== '0';
          else field.value = shownValue(after.value);
        });
      });
    }
  });
  body.style.width = `${(right + 2 * Inset) * Scale}px`;
  body.style.height = `${(bottom + 2 * Inset) * Scale}px`;
  form.appendChild(problem);

  // Edits made so far become `panel set` actions, unless one is refused:
  // then nothing is played, the form keeps every typed value and the field
  // is marked.
  function flushEdits() {
    for (const [index, value] of edits) {
      const control = panel.controls[index];
      const why = refusal(control.kind, value);
      if (!why) continue;
      inputs[index].setAttribute('aria-invalid', 'true');
      inputs[index].focus();
      problem.textContent = `${shownLabel(control.label) || control.kind}: ${why}`;
      return false;
    }
    problem.textContent = '';
    for (const [index, value] of edits) {
      actions.push(`panel set #${index + 1} ${valueWords(panel.controls[index].kind, value)}`);
    }
    edits.clear();
    return true;
  }
  const buttons = document.createElement('div');
  buttons.className = 'panel-buttons';
  for (const [name, verb] of [['OK', 'confirm'], ['Cancel', 'cancel']]) {
    const button = document.createElement('button');
    button.type = name === 'OK' ? 'submit' : 'button';
    button.textContent = name;
    button.id = `qx-panel-${verb}`;
    button.addEventListener('click', (event) => {
      event.preventDefault();
      if (verb === 'confirm' && !flushEdits()) return;
      actions.push(`panel ${verb}`);
      container.textContent = '';
      done(actions);
    });
    buttons.appendChild(button);
  }
  form.appendChild(buttons);
  container.appendChild(form);
  return form;
}
