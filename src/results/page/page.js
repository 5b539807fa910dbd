// The page's only script: hover texts for the heat maps, and room between each
// vertical axis title and the labels beside it, measured in the browser's own font.
(function () {
  var data = JSON.parse(document.getElementById('ostrel-data').textContent);
  var names = data.populations, n = names.length, tip = document.getElementById('tip');

  function show(e, text) {
    tip.textContent = text;
    tip.style.left = (e.clientX + 14) + 'px';
    tip.style.top = (e.clientY + 14) + 'px';
    tip.hidden = false;
  }

  // One listener per map finds the square's row and column from its place among the
  // squares, which lie in row order.
  Array.prototype.forEach.call(document.querySelectorAll('svg.heatmap'), function (svg) {
    var k = Number(svg.getAttribute('data-class'));
    var fresh = svg.getAttribute('data-power') === 'powerNew';
    var values = fresh ? data.powerNew : data.power;
    var label = fresh ? '\npower for new individuals: ' : '\npower of the model (report): ';
    var cells = svg.querySelector('g.cells');
    cells.addEventListener('mousemove', function (e) {
      var index = Array.prototype.indexOf.call(cells.children, e.target);
      if (index < 0) return;
      var row = Math.floor(index / n), col = index % n;
      if (row === col) { show(e, names[row]); return; }
      show(e, 'tested: ' + names[row] + '\nsource: ' + names[col] + label + values[k][index] +
           '\nshared markers: ' + data.markers[index]);
    });
    cells.addEventListener('mouseleave', function () { tip.hidden = true; });
  });

  // The program guesses the labels' width; when a font draws them wider, everything but
  // the title moves right until the two are apart. The gap found is kept on the picture.
  var kGap = 4;
  Array.prototype.forEach.call(document.querySelectorAll('svg[data-y-title]'), function (svg) {
    var title = svg.querySelector('.y-title'), labels = svg.querySelector('.y-labels');
    var body = svg.querySelector('g.body');
    if (!title || !labels || !body || labels.childNodes.length === 0) return;
    // Screen boxes: they include the title's rotation; the pictures are drawn at 1 unit per pixel.
    var shift = Math.ceil(title.getBoundingClientRect().right + kGap - labels.getBoundingClientRect().left);
    if (shift > 0) {
      body.setAttribute('transform', 'translate(' + shift + ',0)');
      svg.setAttribute('width', Number(svg.getAttribute('width')) + shift);
    }
    var moved = labels.getBoundingClientRect().left - title.getBoundingClientRect().right;
    svg.setAttribute('data-title-gap', String(Math.floor(moved)));
  });
  document.documentElement.setAttribute('data-ready', '1');
})();
