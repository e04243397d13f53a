// Appended to a copy of a page by browser-check.sh: once the page and its
// pictures have loaded, lists what a reader would find broken.
window.addEventListener('load', () => {
  const lines = [];
  for (const img of document.images) {
    const src = img.getAttribute('src');
    lines.push((img.complete && img.naturalWidth > 0 ? 'image ' : 'broken-image ') + src);
  }
  for (const a of document.querySelectorAll('a[href]')) {
    const href = a.getAttribute('href');
    if (/^[a-z][a-z0-9+.-]*:/i.test(href)) continue;  // not ours: web links
    if (href.startsWith('#')) {
      const id = decodeURIComponent(href.slice(1));
      lines.push((document.getElementById(id) ? 'anchor ' : 'dangling-anchor ') + href);
    } else {
      lines.push('file-link ' + href);  // the script checks the file exists
    }
  }
  const out = document.createElement('pre');
  out.id = 'qx-page-check';
  out.textContent = 'page-check-begin\n' + lines.join('\n') + '\npage-check-end';
  document.body.appendChild(out);
});
