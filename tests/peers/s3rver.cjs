// A real S3 server on loopback for the core's tests: s3rver, which checks each request's
// Signature V4 against the access key "S3RVER" with the secret "S3RVER". Serves the
// bucket "bkt" from the folder given as the first argument, writes the port it listens on
// to the file given as the second, and runs until it is ended.
// Run: node tests/peers/s3rver.cjs <folder> <port file>
const fs = require('node:fs');
const S3rver = require('s3rver');

const [folder, portFile] = process.argv.slice(2);
const server = new S3rver({
  address: '127.0.0.1',
  port: 0,
  silent: true,
  directory: folder,
  vhostBuckets: false,
  configureBuckets: [{ name: 'bkt' }],
});
server.run().then(({ port }) => {
  fs.writeFileSync(`${portFile}.tmp`, String(port));
  fs.renameSync(`${portFile}.tmp`, portFile);
});
