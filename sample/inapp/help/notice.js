// The notice page's script: fills in the last line and tells the game the page is up,
// through the web view's text bridge.
addEventListener('load', () => {
  const banner = document.getElementById('banner');
  document.getElementById('shown').textContent = 'Shown ' + new Date().toISOString().slice(0, 10) + '.';
  LumoraBridge.send('notice shown ' + innerWidth + 'x' + innerHeight + ', banner ' + banner.naturalWidth + 'x' + banner.naturalHeight);
});
