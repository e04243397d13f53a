// The panel commands' panels as forms. A command's panel is laid out from
// what the host logs when it opens (`panel open`, then one `panel control
// KIND "LABEL" VALUE` a control): a probe run that cancels at once and
// whose log is taken back. What the person does in the form becomes the
// queued panel actions of the real run: `panel set` for each value changed,
// `panel press` for each button in the order pressed, then `panel confirm`
// or `panel cancel`; the module's callbacks run as the panel plays them.

// The servers whose activation opens a panel.
export const PanelCommands = ['QX_TargetPos', 'QX_RotatePos', 'QX_AlignPos'];

// A script text: words quoted as the host reads them.
export function quote(text) {
  let out = '"';
  for (const ch of text) {
    const code = ch.charCodeAt(0);
    if (ch === '"' || ch === '\\') out += `\\${ch}`;
    else if (code < 0x20 || code > 0x7e) out += `\\x${code.toString(16).padStart(2, '0')}`;
    else out += ch;
  }
  return `${out}"`;
}

// Reads a quoted word at `text`'s start: [value, rest].
function readQuoted(text) {
  let i = 1, value = '';
  while (i < text.length && text[i] !== '"') {
    if (text[i] === '\\' && text[i + 1] === 'x') {
      value += String.fromCharCode(parseInt(text.substr(i + 2, 2), 16));
      i += 4;
    } else if (text[i] === '\\') {
      value += text[i + 1];
      i += 2;
    } else {
      value += text[i++];
    }
  }
  return [value, text.slice(i + 1).trim()];
}

// The first panel a log shows: {title, controls: [{kind, label, value}]}, or null.
export function parsePanel(log) {
  const lines = log.split('\n');
  const open = lines.findIndex((l) => l.startsWith('panel open '));
  if (open < 0) return null;
  const [title] = readQuoted(lines[open].slice('panel open '.length));
  const controls = [];
  for (const line of lines.slice(open + 1)) {
    if (!line.startsWith('panel control ')) break;
    const rest = line.slice('panel control '.length);
    const kind = rest.slice(0, rest.indexOf(' '));
    let [label, value] = readQuoted(rest.slice(kind.length + 1));
    value = shownValue(value);
    controls.push({ kind, label, value });
  }
  return { title, controls };
}

// A value as the log shows it, as a form shows it.
function shownValue(text) {
  return text.startsWith('"') ? readQuoted(text)[0] : text;
}

// Shows `panel` in `container` as a form; `done(actions)` gets the panel
// statements to queue (ending in confirm or cancel). A button pressed plays
// the actions so far to the module (`press(actions)`, which answers the
// controls' values as the panel closed: [[label, value]...]), so the form
// shows what the button's callback changed.
export function showPanelForm(container, server, panel, done, press) {
  container.textContent = '';
  const form = document.createElement('form');
  form.className = 'panel-form';
  form.dataset.server = server;
  const title = document.createElement('h3');
  title.textContent = panel.title;
  form.appendChild(title);
  const actions = [];
  const edits = new Map();
  panel.controls.forEach((control, index) => {
    const row = document.createElement('div');
    row.className = `control ${control.kind}`;
    const label = document.createElement('label');
    label.textContent = control.label;
    const id = `qx-control-${index + 1}`;
    label.htmlFor = id;
    let input = null;
    switch (control.kind) {
      case 'FloatControl':
      case 'IntControl':
      case 'ChoiceControl':
        input = document.createElement('input');
        input.type = 'number';
        input.step = control.kind === 'FloatControl' ? 'any' : '1';
        input.value = control.value;
        break;
      case 'EditControl':
        input = document.createElement('input');
        input.type = 'text';
        input.value = control.value;
        break;
      case 'BoolControl':
        input = document.createElement('input');
        input.type = 'checkbox';
        input.checked = control.value !== '0';
        break;
      case 'ButtonControl': {
        const button = document.createElement('button');
        button.type = 'button';
        button.id = id;
        button.textContent = control.label;
        button.dataset.label = control.label;
        button.addEventListener('click', () => {
          flushEdits();
          actions.push(`panel press ${quote(control.label)}`);
          button.classList.add('pressed');
          for (const [label, value] of press([...actions]) || []) {
            const input = [...form.querySelectorAll('input')].find((i) => i.dataset.label === label);
            if (!input || edits.has(label)) continue;
            if (input.type === 'checkbox') input.checked = value !== '0';
            else input.value = shownValue(value);
          }
        });
        row.appendChild(button);
        break;
      }
      default: {
        const text = document.createElement('span');
        text.className = 'static';
        text.textContent = control.label;
        row.appendChild(text);
      }
    }
    if (input) {
      input.id = id;
      input.dataset.label = control.label;
      input.addEventListener('change', () => {
        const value = input.type === 'checkbox' ? (input.checked ? '1' : '0') : input.value;
        edits.set(control.label, value);
      });
      row.append(label, input);
    }
    form.appendChild(row);
  });
  // Edits made so far are set before a button's callback runs.
  function flushEdits() {
    for (const [label, value] of edits) {
      const words = value.trim() === '' ? quote('') : /^[-+0-9.eE]+$|^nan$|^-?inf$/.test(value.trim()) ? value.trim() : quote(value);
      actions.push(`panel set ${quote(label)} ${words}`);
    }
    edits.clear();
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
      if (verb === 'confirm') flushEdits();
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
