// Forwards every request on 127.0.0.1:$PORT to 127.0.0.1:$TARGET_PORT at
// $TARGET_PATH, streaming both ways; a server on a fixed path then answers
// at the path a catalog plugin uses.
const http = require('http');
const port = Number(process.env.PORT);
const target = Number(process.env.TARGET_PORT);
const path = process.env.TARGET_PATH;
http.createServer((req, res) => {
  const upstream = http.request({ host: '127.0.0.1', port: target, path, method: req.method,
                                  headers: { ...req.headers, host: `127.0.0.1:${target}` } }, (answer) => {
    res.writeHead(answer.statusCode, answer.headers);
    answer.pipe(res);
  });
  upstream.on('error', () => { res.writeHead(502); res.end(); });
  req.pipe(upstream);
}).listen(port, '127.0.0.1', () => console.log('listening'));
