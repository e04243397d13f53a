// Compares the playground's output with the native build's for the same
// run, with the allowances the Windows stage makes (tests/windows/
// OutputCompare.h): numbers whose last bits differ because the C libraries
// round differently are equal within a relative 1e-12 (1e-12 absolute near
// zero), and the x= and y= of a "panel open" line may differ. Besides, a
// message whose text is a pointer printed with "%p" is glibc's "0x..." or
// "(nil)" natively, "0x..." or "0" in the browser's build; the values must
// be equal.
const Tolerance = 1e-12;
const isDigit = (c) => c >= '0' && c <= '9';
const isWordChar = (c) => /[A-Za-z0-9_.]/.test(c);

// The length of the decimal number at `at`, or 0 when none starts there.
function numberAt(text, at) {
  if (at > 0 && isWordChar(text[at - 1])) return 0;
  let i = at;
  if (text[i] === '-') ++i;
  const from = i;
  while (i < text.length && isDigit(text[i])) ++i;
  if (text[i] === '.') {
    ++i;
    while (i < text.length && isDigit(text[i])) ++i;
  }
  if (i === from || (i === from + 1 && text[from] === '.')) return 0;
  if (text[i] === 'e' || text[i] === 'E') {
    let e = i + 1;
    if (text[e] === '-' || text[e] === '+') ++e;
    if (isDigit(text[e] || '')) {
      while (isDigit(text[e] || '')) ++e;
      i = e;
    }
  }
  return i - at;
}

function close(a, b) {
  const d = Math.abs(a - b);
  return d <= Tolerance || d <= Tolerance * Math.max(Math.abs(a), Math.abs(b));
}

function sameWithinTolerance(a, b) {
  let i = 0, j = 0;
  while (i < a.length && j < b.length) {
    const na = numberAt(a, i), nb = numberAt(b, j);
    if (na && nb) {
      const x = a.substr(i, na), y = b.substr(j, nb);
      if (x !== y && !close(Number(x), Number(y))) return false;
      i += na;
      j += nb;
    } else if (a[i] === b[j]) {
      ++i;
      ++j;
    } else {
      return false;
    }
  }
  return i === a.length && j === b.length;
}

const withoutPlacement = (line) => line.replace(/ x=-?\d+/, ' x=').replace(/ y=-?\d+/, ' y=');

function pointerValue(text, native) {
  if (native) {
    if (text === '(nil)') return 0n;
    return /^0x[0-9a-f]{1,16}$/.test(text) ? BigInt(text) : null;
  }
  if (text === '0') return 0n;
  return /^0x[0-9a-f]{1,8}$/.test(text) ? BigInt(text) : null;
}

function samePointerMessage(a, b) {
  const open = a.indexOf(' "');
  if (!a.startsWith('message ') || open < 0 || a.slice(0, open + 2) !== b.slice(0, open + 2)) return false;
  const ca = a.indexOf('"', open + 2), cb = b.indexOf('"', open + 2);
  if (ca < 0 || cb < 0) return false;
  const va = pointerValue(a.slice(open + 2, ca), true), vb = pointerValue(b.slice(open + 2, cb), false);
  return va !== null && va === vb && sameWithinTolerance(a.slice(ca), b.slice(cb));
}

function sameLine(a, b) {
  if (a === b) return true;
  if (a.startsWith('panel open ') && b.startsWith('panel open '))
    return sameWithinTolerance(withoutPlacement(a), withoutPlacement(b));
  return samePointerMessage(a, b) || sameWithinTolerance(a, b);
}

function lines(text) {
  const all = text.split('\n');
  if (all[all.length - 1] === '') all.pop();
  else all[all.length - 1] += '<no line end>';
  return all;
}

// '' when `web` agrees with `native`; otherwise the first difference.
export function compareOutputs(native, web) {
  const a = native ? lines(native) : [], b = web ? lines(web) : [];
  for (let i = 0; i < a.length || i < b.length; ++i) {
    if (i < a.length && i < b.length && sameLine(a[i], b[i])) continue;
    return `line ${i + 1}:\n  native: ${a[i] ?? '(none)'}\n  web:    ${b[i] ?? '(none)'}`;
  }
  return '';
}
