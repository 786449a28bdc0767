// Fixed ed25519 test keys. A key is generated once and stored in keys/<name>.json,
// so regenerating the fixtures gives the same keyids and the same signatures
// (ed25519 signatures are deterministic).
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import canonicalJson from '@tufjs/canonical-json';
import { Key, Signature } from '@tufjs/models';

const KEYS_DIR = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'keys');
const cache = new Map();

function b64urlToHex(text) {
  return Buffer.from(text, 'base64url').toString('hex');
}

function hexToB64url(hex) {
  return Buffer.from(hex, 'hex').toString('base64url');
}

function loadOrCreate(name) {
  const file = path.join(KEYS_DIR, `${name}.json`);
  if (!fs.existsSync(file)) {
    const { privateKey } = crypto.generateKeyPairSync('ed25519');
    const jwk = privateKey.export({ format: 'jwk' });
    const stored = {
      note: 'TEST KEY for TUF fixtures only; never use it to sign anything real',
      keytype: 'ed25519',
      scheme: 'ed25519',
      public: b64urlToHex(jwk.x),
      private: b64urlToHex(jwk.d),
    };
    fs.mkdirSync(KEYS_DIR, { recursive: true });
    fs.writeFileSync(file, JSON.stringify(stored, null, 2) + '\n');
  }
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

// The keyid of a public key: sha256 over its canonical JSON form.
export function keyIdOf(key) {
  return crypto
    .createHash('sha256')
    .update(canonicalJson.canonicalize(key.toJSON()))
    .digest('hex');
}

// A signing key: the public Key model, its keyid and the private KeyObject.
// `alias` lists the same public key again under a different keyid (an extra
// member in the key object changes its canonical form and so its keyid).
export function testKey(name, alias = null) {
  const cacheName = alias ? `${name}#${alias}` : name;
  if (cache.has(cacheName)) {
    return cache.get(cacheName);
  }
  const stored = loadOrCreate(name);
  const model = new Key({
    keyID: '',
    keyType: 'ed25519',
    scheme: 'ed25519',
    keyVal: { public: stored.public },
    unrecognizedFields: alias ? { 'x-alias': alias } : {},
  });
  model.keyID = keyIdOf(model);
  const privateKey = crypto.createPrivateKey({
    key: { kty: 'OKP', crv: 'Ed25519', x: hexToB64url(stored.public), d: hexToB64url(stored.private) },
    format: 'jwk',
  });
  const result = { name: cacheName, keyID: model.keyID, model, privateKey };
  cache.set(cacheName, result);
  return result;
}

// A signer for Metadata.sign(): the models hand it the canonical bytes of `signed`.
export function signerFor(key) {
  return (bytes) =>
    new Signature({ keyID: key.keyID, sig: crypto.sign(null, bytes, key.privateKey).toString('hex') });
}
