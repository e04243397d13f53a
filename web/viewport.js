// The viewport: the scene as the host's pictures draw it (a grid on the
// ground, the world axes, each item as a dot with its axes as a triad and
// a thin line to its parent, motion paths with their keys marked, labels)
// and what the tool draws, seen through one of the host's views. The
// projection is the host's own (qxhost/picture/ViewGeometry.cpp): world
// points go into the view's frame (right, up, forward) before three.js
// sees them, so a pixel here is the pixel the tool is told about.
import * as THREE from 'three';

// Colours are the pictures' own values, shown as they are.
THREE.ColorManagement.enabled = false;

export const Width = 640;
export const Height = 480;
const TriadPixels = 18;
const AxisColour = [0xeb5a5a, 0x5acd5a, 0x6496f5];
const GridAxisColour = [0x964b4b, 0x4b8c4b, 0x5064aa];
const MaxLabels = 300;

const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

// Picture coordinates of a world point in `frame` (x right, y down), as
// the host projects it; null behind a perspective eye.
export function project(frame, p) {
  let sx, sy;
  if (frame.perspective) {
    const d = sub(p, frame.eye);
    const depth = dot(d, frame.forward);
    if (!(depth > 1e-3)) return null;
    sx = dot(d, frame.right) * frame.focal / depth;
    sy = dot(d, frame.up) * frame.focal / depth;
  } else {
    const d = sub(p, frame.aim);
    sx = dot(d, frame.right) / frame.pixel;
    sy = dot(d, frame.up) / frame.pixel;
  }
  return [Width / 2 + sx, Height / 2 - sy];
}

// World length of `pixels` pixels at `p`.
export function pixelLength(frame, pixels, p) {
  if (!frame.perspective) return pixels * frame.pixel;
  const d = sub(p, frame.eye);
  return pixels * Math.sqrt(dot(d, d)) / frame.focal;
}

// The world displacement of a mouse movement of (dx, dy) pixels in the
// view plane at `p` (Layout's drag displacement).
export function displacement(frame, dx, dy, p) {
  const size = pixelLength(frame, 1, p);
  return [0, 1, 2].map((i) => (dx * frame.right[i] - dy * frame.up[i]) * size);
}

function colourOf(rgba) {
  const c = (v) => Math.min(1, Math.max(0, Number.isFinite(v) ? v : 0));
  return new THREE.Color(c(rgba[0]), c(rgba[1]), c(rgba[2]));
}

export class Viewport {
  constructor(container, { antialias = true } = {}) {
    this.container = container;
    this.renderer = new THREE.WebGLRenderer({ antialias, preserveDrawingBuffer: true });
    // The colours as given, as the pictures use them.
    this.renderer.outputColorSpace = THREE.LinearSRGBColorSpace;
    this.renderer.setPixelRatio(1);
    this.renderer.setSize(Width, Height);
    this.renderer.setClearColor(0x26292e);
    this.canvas = this.renderer.domElement;
    this.canvas.id = 'qx-canvas';
    container.appendChild(this.canvas);
    this.labels = document.createElement('div');
    this.labels.className = 'labels';
    container.appendChild(this.labels);
    this.scene = new THREE.Scene();
    this.world = new THREE.Group();  // world coordinates, placed into the view's frame
    this.world.matrixAutoUpdate = false;
    this.scene.add(this.world);
    this.sceneGroup = new THREE.Group();
    this.toolGroup = new THREE.Group();
    this.world.add(this.sceneGroup, this.toolGroup);
    this.frame = null;
    this.perspectiveCamera = new THREE.PerspectiveCamera(50, Width / Height, 0.01, 1e5);
    this.orthoCamera = new THREE.OrthographicCamera(-1, 1, 1, -1, -1e5, 1e5);
    this.items = [];
    this.toolShapes = [];
    // Shared materials: a material disposed with its last user takes its
    // compiled program along, and a redraw would compile it again.
    this.materials = {
      solid: new THREE.LineBasicMaterial({ vertexColors: true, transparent: true }),
      grid: new THREE.LineBasicMaterial({ vertexColors: true, transparent: true, depthWrite: false }),
      dashed: new THREE.LineDashedMaterial({ vertexColors: true, transparent: true, dashSize: 0.1, gapSize: 0.066 }),
      mesh: new THREE.MeshBasicMaterial({ vertexColors: true, side: THREE.DoubleSide, transparent: true, depthWrite: false }),
      points: new THREE.PointsMaterial({ size: 6, sizeAttenuation: false, vertexColors: true }),
      keys: new THREE.PointsMaterial({ size: 4, sizeAttenuation: false, vertexColors: true }),
    };
  }

  // Looks through the host's view `frame` (qx_view's answer).
  setFrame(frame) {
    this.frame = frame;
    const r = frame.right, u = frame.up, f = frame.forward, e = frame.eye;
    const m = new THREE.Matrix4();
    // Rows: right, up, -forward; the eye at the origin.
    m.set(r[0], r[1], r[2], -dot(r, e),
          u[0], u[1], u[2], -dot(u, e),
          -f[0], -f[1], -f[2], dot(f, e),
          0, 0, 0, 1);
    this.world.matrix.copy(m);
    this.world.matrixWorldNeedsUpdate = true;
    if (frame.perspective) {
      this.perspectiveCamera.fov = 2 * Math.atan(Height / 2 / frame.focal) * 180 / Math.PI;
      const depth = Math.sqrt(dot(sub(frame.aim, frame.eye), sub(frame.aim, frame.eye)));
      this.perspectiveCamera.near = Math.max(1e-3, depth / 1000);
      this.perspectiveCamera.far = depth * 1000 + 100;
      this.perspectiveCamera.updateProjectionMatrix();
      this.camera = this.perspectiveCamera;
    } else {
      const w = Width / 2 * frame.pixel, h = Height / 2 * frame.pixel;
      Object.assign(this.orthoCamera, { left: -w, right: w, top: h, bottom: -h });
      this.orthoCamera.updateProjectionMatrix();
      this.camera = this.orthoCamera;
    }
  }

  static clear(group) {
    for (const child of [...group.children]) {
      group.remove(child);
      child.geometry?.dispose();
    }
  }

  // Segments clipped to the part in front of a perspective eye, as the
  // pictures clip them (the renderer drops a line whose end lies behind).
  clipped(points, colours, size) {
    const f = this.frame;
    if (!f.perspective) return [points, colours];
    const near = 1e-2;
    const depth = (i) => (points[i] - f.eye[0]) * f.forward[0] + (points[i + 1] - f.eye[1]) * f.forward[1]
      + (points[i + 2] - f.eye[2]) * f.forward[2];
    // Most scenes lie wholly in front: those pass as they are.
    let cut = false;
    for (let i = 0; i < points.length && !cut; i += 3) cut = depth(i) < near;
    if (!cut) return [points, colours];
    const outPoints = [], outColours = [];
    for (let i = 0; i < points.length; i += 6) {
      let a = points.slice(i, i + 3), b = points.slice(i + 3, i + 6);
      const da = depth(i), db = depth(i + 3);
      if (da < near || db < near) this.cuts = (this.cuts || 0) + 1;
      if (da < near && db < near) continue;
      if (da < near || db < near) {
        const t = (near - da) / (db - da);
        const c = [0, 1, 2].map((k) => a[k] + t * (b[k] - a[k]));
        if (da < near) a = c; else b = c;
      }
      outPoints.push(...a, ...b);
      const v = (i / 3) * size;
      for (let k = 0; k < 2 * size; ++k) outColours.push(colours[v + k]);
    }
    return [outPoints, outColours];
  }

  // Line segments; `colours` RGB a vertex, or RGBA with `alpha`.
  lines(points, colours, options = {}) {
    [points, colours] = this.clipped(points, colours, options.alpha ? 4 : 3);
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.Float32BufferAttribute(points, 3));
    let rgba = colours;
    if (!options.alpha) {
      const opacity = options.opacity ?? 1;
      rgba = new Float32Array(colours.length / 3 * 4);
      for (let i = 0, j = 0; i < colours.length; i += 3, j += 4) {
        rgba[j] = colours[i]; rgba[j + 1] = colours[i + 1]; rgba[j + 2] = colours[i + 2]; rgba[j + 3] = opacity;
      }
    }
    geometry.setAttribute('color', new THREE.Float32BufferAttribute(rgba, 4));
    const material = options.dashed ? this.materials.dashed : options.grid ? this.materials.grid : this.materials.solid;
    const lines = new THREE.LineSegments(geometry, material);
    if (options.grid) lines.renderOrder = -1;
    if (options.dashed) lines.computeLineDistances();
    lines.frustumCulled = false;
    return lines;
  }

  // The grid on the ground (or the world plane facing the view when it
  // sees the ground edge on) and the world axes, as the pictures draw them.
  drawGrid() {
    const f = this.frame;
    const metres = pixelLength(f, 1, f.aim);
    let spacing = 1e-6;
    for (let p = -6; p < 8; ++p) {
      const s = [1, 2, 5].map((k) => k * 10 ** p).find((v) => v / metres >= 40);
      if (s) { spacing = s; break; }
    }
    let normal = 1;
    if (!f.perspective) {
      normal = [0, 1, 2].reduce((a, i) => (Math.abs(f.forward[i]) > Math.abs(f.forward[a]) ? i : a), 0);
    } else if (Math.abs(f.forward[1]) <= 0.1) {
      const d = sub(f.aim, f.eye);
      const sine = Math.abs(f.eye[1]) / Math.sqrt(dot(d, d));
      if (sine <= 0.1) normal = Math.abs(f.forward[0]) > Math.abs(f.forward[2]) ? 0 : 2;
    }
    const [a, b] = [0, 1, 2].filter((i) => i !== normal);
    const n = 20;
    const points = [], colours = [];
    const centre = [Math.round(f.aim[a] / spacing), Math.round(f.aim[b] / spacing)];
    for (let i = -n; i <= n; ++i) {
      for (const [along, across] of [[a, b], [b, a]]) {
        const k = (along === a ? centre[0] : centre[1]) + i;
        const p = [0, 0, 0], q = [0, 0, 0];
        p[along] = q[along] = k * spacing;
        const c = along === a ? centre[1] : centre[0];
        p[across] = (c - n) * spacing;
        q[across] = (c + n) * spacing;
        points.push(...p, ...q);
        // The lines through the origin take their axis's colour.
        const grey = k === 0 ? new THREE.Color(GridAxisColour[across]) : colourOf([0.3, 0.32, 0.35]);
        colours.push(grey.r, grey.g, grey.b, grey.r, grey.g, grey.b);
      }
    }
    const grid = this.lines(points, colours, { grid: true });
    this.sceneGroup.add(grid);
    const axes = [], axisColours = [];
    for (let i = 0; i < 3; ++i) {
      const e = [0, 0, 0];
      e[i] = 1;
      axes.push(0, 0, 0, ...e);
      const c = new THREE.Color(AxisColour[i]);
      axisColours.push(c.r, c.g, c.b, c.r, c.g, c.b);
    }
    const worldAxes = this.lines(axes, axisColours);
    this.sceneGroup.add(worldAxes);
    this.gridObjects = [grid, worldAxes];
    this.gridSpacing = spacing;
  }

  // The items (qx_scene's answer): dots, triads, parent lines, paths with
  // their keys, labels.
  drawScene(scene) {
    Viewport.clear(this.sceneGroup);
    if (!this.frame) return;
    this.drawGrid();
    this.drawnScene = scene;
    const cuts = this.cuts || 0;
    this.items = scene.items;
    this.fps = scene.fps;
    const f = this.frame;
    const triad = [], triadColours = [], parents = [], parentColours = [], dots = [], dotColours = [];
    const keyDots = [], keyColours = [];
    this.keyMarks = null;
    this.pathsShown = true;
    // Every path in one set of segments: a draw call an item would take
    // a frame of its own at 10,000 items.
    const path = [], pathColours = [];
    this.keys = [];
    const axisColours = AxisColour.map((c) => new THREE.Color(c));
    const grey = new THREE.Color(0x8a8f98);
    for (const item of scene.items) {
      const length = pixelLength(f, TriadPixels, item.at);
      [item.axes, item.axesY, item.axesZ].forEach((axis, i) => {
        triad.push(...item.at, ...[0, 1, 2].map((k) => item.at[k] + axis[k] * length));
        const c = axisColours[i];
        triadColours.push(c.r, c.g, c.b, c.r, c.g, c.b);
      });
      if (item.parentAt) {
        parents.push(...item.at, ...item.parentAt);
        parentColours.push(grey.r, grey.g, grey.b, grey.r, grey.g, grey.b);
      }
      dots.push(...item.at);
      const c = item.selected ? new THREE.Color(0xffd34d) : new THREE.Color(0xe0e0e0);
      dotColours.push(c.r, c.g, c.b);
      if (item.path && item.path.length > 1) {
        const pc = item.selected ? new THREE.Color(0xf0d040) : new THREE.Color(0xb8a040);
        for (let i = 1; i < item.path.length; ++i) {
          path.push(...item.path[i - 1], ...item.path[i]);
          pathColours.push(pc.r, pc.g, pc.b, pc.r, pc.g, pc.b);
        }
        // A yellow dot at each position key; its frame labelled.
        for (const key of item.keys || []) {
          keyDots.push(...key.at);
          keyColours.push(1, 0.85, 0.3);
          this.keys.push({ ...key, item: item.id });
        }
      }
    }
    this.pathLines = path.length ? this.lines(path, pathColours) : null;
    if (this.pathLines) this.sceneGroup.add(this.pathLines);
    const triads = this.lines(triad, triadColours);
    this.sceneGroup.add(triads);
    this.triadPositions = triads.geometry.getAttribute('position');
    this.parentPositions = null;
    if (parents.length) {
      const lines = this.lines(parents, parentColours, { opacity: 0.7 });
      this.sceneGroup.add(lines);
      this.parentPositions = lines.geometry.getAttribute('position');
    }
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.Float32BufferAttribute(dots, 3));
    this.dotPositions = geometry.getAttribute('position');
    geometry.setAttribute('color', new THREE.Float32BufferAttribute(dotColours, 3));
    const points = new THREE.Points(geometry, this.materials.points);
    points.frustumCulled = false;
    this.sceneGroup.add(points);
    if (keyDots.length) {
      const keys = new THREE.BufferGeometry();
      keys.setAttribute('position', new THREE.Float32BufferAttribute(keyDots, 3));
      keys.setAttribute('color', new THREE.Float32BufferAttribute(keyColours, 3));
      const marks = new THREE.Points(keys, this.materials.keys);
      marks.frustumCulled = false;
      this.sceneGroup.add(marks);
      this.keyMarks = marks;
    }
    // Segments cut at the eye hold where it stood: a new view draws them anew.
    this.sceneCut = (this.cuts || 0) > cuts;
    this.placeLabels();
  }

  // Moves the items drawn last to their places in `g` (the host's
  // qx_geometry: per item its position, axes and parent's position), as a
  // redraw during a drag does; the paths stay as they were.
  updateGeometry(g) {
    const f = this.frame;
    const triad = this.triadPositions.array, dots = this.dotPositions.array;
    const parents = this.parentPositions ? this.parentPositions.array : null;
    const count = Math.min(this.items.length, g.length / 15);
    let p = 0;
    for (let i = 0; i < count; ++i) {
      const o = 15 * i;
      const x = g[o], y = g[o + 1], z = g[o + 2];
      const item = this.items[i];
      item.at = [x, y, z];
      const length = pixelLength(f, TriadPixels, item.at);
      for (let a = 0; a < 3; ++a) {
        const t = 18 * i + 6 * a, q = o + 3 + 3 * a;
        triad[t] = x; triad[t + 1] = y; triad[t + 2] = z;
        triad[t + 3] = x + g[q] * length; triad[t + 4] = y + g[q + 1] * length; triad[t + 5] = z + g[q + 2] * length;
      }
      dots[3 * i] = x; dots[3 * i + 1] = y; dots[3 * i + 2] = z;
      if (parents && item.parentAt) {
        parents.set([x, y, z, g[o + 12], g[o + 13], g[o + 14]], 6 * p);
        ++p;
      }
    }
    this.triadPositions.needsUpdate = true;
    this.dotPositions.needsUpdate = true;
    if (this.parentPositions) this.parentPositions.needsUpdate = true;
    // The labels follow with the tool's drawing (drawTool).
  }

  // The view moved (orbit, pan, zoom): what depends on it is drawn again,
  // the grid, the triads' lengths and the labels, and the rest kept, so
  // that a view change over 10,000 items with their paths costs no new
  // geometry. A point near a perspective eye needs its segments clipped
  // anew: then the whole scene is drawn again.
  reframe() {
    if (!this.drawnScene || !this.frame) return;
    if (this.sceneCut || (this.frame.perspective && this.nearEye())) {
      this.drawScene(this.drawnScene);
      return;
    }
    for (const g of this.gridObjects) {
      this.sceneGroup.remove(g);
      g.geometry.dispose();
    }
    this.drawGrid();
    const triad = this.triadPositions.array;
    this.items.forEach((item, i) => {
      const length = pixelLength(this.frame, TriadPixels, item.at);
      [item.axes, item.axesY, item.axesZ].forEach((axis, a) => {
        const t = 18 * i + 6 * a;
        for (let k = 0; k < 3; ++k) {
          triad[t + k] = item.at[k];
          triad[t + 3 + k] = item.at[k] + axis[k] * length;
        }
      });
    });
    this.triadPositions.needsUpdate = true;
    this.placeLabels();
  }

  // True when a point drawn lies near the perspective eye or behind it.
  nearEye() {
    const f = this.frame;
    const near = 2e-2;
    for (const positions of [this.pathLines?.geometry.getAttribute('position'), this.triadPositions, this.parentPositions]) {
      const p = positions ? positions.array : [];
      for (let i = 0; i < p.length; i += 3) {
        if ((p[i] - f.eye[0]) * f.forward[0] + (p[i + 1] - f.eye[1]) * f.forward[1] + (p[i + 2] - f.eye[2]) * f.forward[2] < near) return true;
      }
    }
    return false;
  }

  // Hides the paths and their keys (and shows them again): a drag that
  // moves only the items would leave them behind.
  showPaths(shown) {
    this.pathsShown = shown;
    if (this.pathLines) this.pathLines.visible = shown;
    if (this.keyMarks) this.keyMarks.visible = shown;
  }

  // Labels where they overlap no other label; items at one spot share one.
  placeLabels() {
    for (const old of this.labels.querySelectorAll('.label:not(.tool-text)')) old.remove();
    // Items first, so that they get the nearer places; then the keys.
    const spots = new Map();
    // `id` names what the label stands for, so that it keeps its side
    // apart from others of the same text (the keys of many items at one frame).
    const gather = (what, at, name, id, selected = false) => {
      if (!at || at[0] < 0 || at[1] < 0 || at[0] > Width || at[1] > Height) return;
      const key = `${what}:${Math.round(at[0])},${Math.round(at[1])}`;
      if (!spots.has(key)) spots.set(key, { at, names: [], ids: [], what });
      const spot = spots.get(key);
      if (!spot.names.includes(name)) spot.names.push(name);
      spot.ids.push(id);
      spot.selected = spot.selected || selected;
    };
    for (const item of this.items.slice(0, MaxLabels)) {
      gather('item', project(this.frame, item.at), item.name, item.id, item.selected);
    }
    // A key's time in frames, and in seconds beside it; none while the
    // paths are hidden.
    const fps = this.fps || 0;
    for (const key of this.pathsShown ? (this.keys || []).slice(0, MaxLabels) : []) {
      const seconds = fps > 0 ? ` · ${+(key.frame / fps).toFixed(3)} s` : '';
      gather('key', project(this.frame, key.at), `${+key.frame.toFixed(3)}${seconds}`, `${key.item}@${key.frame}`);
    }
    // Nor over the tool's texts, nor over the dots.
    const taken = [...(this.toolTextBoxes || [])];
    for (const { at } of spots.values()) taken.push([at[0] - 3, at[1] - 3, 6, 6]);
    // A label keeps the side it took last while that side stays free, and
    // during a drag (holdLabels) whatever it meets, so that labels stay put
    // instead of hopping about; the drop places them afresh.
    const slots = new Map();
    for (const { at, names, ids, what, selected } of spots.values()) {
      const text = names.length > 6 ? `${names.slice(0, 6).join(', ')} ... and ${names.length - 6} more` : names.join(', ');
      const w = 7 * text.length, h = 14;
      const sides = [[8, -16], [8, 4], [-8 - w, -16], [-8 - w, 4], [8, -30], [8, 18]];
      const id = `${what}:${ids.join(',')}`;
      const before = this.labelSides ? this.labelSides.get(id) : undefined;
      const order = before === undefined ? sides.keys() : [before, ...[...sides.keys()].filter((k) => k !== before)];
      let place = null;
      for (const k of order) {
        const [dx, dy] = sides[k];
        const box = [at[0] + dx, at[1] + dy, w, h];
        const held = this.holdLabels && k === before;
        if (held || !taken.some((t) => box[0] < t[0] + t[2] && t[0] < box[0] + box[2] && box[1] < t[1] + t[3] && t[1] < box[1] + box[3])) {
          place = box;
          slots.set(id, k);
          break;
        }
      }
      if (!place) continue;
      taken.push(place);
      const label = document.createElement('span');
      label.className = what === 'key' ? 'label key' : selected ? 'label selected' : 'label';
      label.textContent = text;
      label.style.left = `${place[0]}px`;
      label.style.top = `${place[1]}px`;
      this.labels.appendChild(label);
    }
    this.labelSides = slots;
  }

  // What the tool drew (qx_tool_draw's answer), in its colours and
  // opacities, pattern 1 dashed; texts as labels.
  drawTool(shapes) {
    Viewport.clear(this.toolGroup);
    for (const old of this.labels.querySelectorAll('.tool-text')) old.remove();
    this.toolShapes = shapes;
    this.toolTextBoxes = [];
    if (!this.frame) return;
    const solid = { points: [], colours: [] }, dashed = { points: [], colours: [] };
    const triangles = [], triangleColours = [];
    for (const s of shapes) {
      const c = colourOf(s.c);
      const a = Math.min(1, Math.max(0, Number.isFinite(s.c[3]) ? s.c[3] : 1));
      if (s.k === 'line') {
        const g = s.d === 1 ? dashed : solid;
        g.points.push(...s.p[0], ...s.p[1]);
        g.colours.push(c.r, c.g, c.b, a, c.r, c.g, c.b, a);
      } else if (s.k === 'tri' || s.k === 'quad') {
        for (const i of s.k === 'tri' ? [0, 1, 2] : [0, 1, 2, 0, 2, 3]) {
          triangles.push(...s.p[i]);
          triangleColours.push(c.r, c.g, c.b, a);
        }
      } else if (s.k === 'text') {
        const at = project(this.frame, s.p[0]);
        if (!at) continue;
        const label = document.createElement('span');
        label.className = 'label tool-text';
        label.textContent = s.t;
        label.style.left = `${at[0]}px`;
        label.style.top = `${at[1] - 12}px`;
        label.style.color = `#${c.getHexString()}`;
        this.labels.appendChild(label);
        this.toolTextBoxes.push([at[0], at[1] - 12, 7 * s.t.length, 14]);
      }
    }
    this.placeLabels();
    const dash = pixelLength(this.frame, 6, this.frame.aim);
    this.materials.dashed.dashSize = dash;
    this.materials.dashed.gapSize = dash * 0.66;
    if (solid.points.length) this.toolGroup.add(this.lines(solid.points, solid.colours, { alpha: true }));
    if (dashed.points.length) this.toolGroup.add(this.lines(dashed.points, dashed.colours, { alpha: true, dashed: true }));
    if (triangles.length) {
      const geometry = new THREE.BufferGeometry();
      geometry.setAttribute('position', new THREE.Float32BufferAttribute(triangles, 3));
      geometry.setAttribute('color', new THREE.Float32BufferAttribute(triangleColours, 4));
      const mesh = new THREE.Mesh(geometry, this.materials.mesh);
      mesh.frustumCulled = false;
      this.toolGroup.add(mesh);
    }
  }

  render() {
    if (this.camera) this.renderer.render(this.scene, this.camera);
  }
}
