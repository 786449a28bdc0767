// A small TUF repository built with @tufjs/models: top-level roles only, ed25519
// keys, every signature made by the models' own Metadata.sign() over canonical JSON.
// build() returns the files one step of a fixture serves, keyed by their path
// under the step folder ("metadata/..." and "targets/...").
import crypto from 'node:crypto';
import { Metadata, MetaFile, Root, Snapshot, TargetFile, Targets, Timestamp } from '@tufjs/models';
import { signerFor, testKey } from './keys.mjs';

export const GOOD = '2099-01-01T00:00:00Z';
export const EXPIRED = '2020-01-01T00:00:00Z';
const ROLES = ['root', 'timestamp', 'snapshot', 'targets'];

export function sha256(bytes) {
  return crypto.createHash('sha256').update(bytes).digest('hex');
}

// The served form: indented and in the models' member order, so that it differs
// from the canonical form the signatures were made over.
export function serialize(metadata) {
  return Buffer.from(JSON.stringify(metadata.toJSON(), null, 2));
}

export function signMetadata(signed, keys) {
  const metadata = new Metadata(signed);
  for (const key of keys) {
    metadata.sign(signerFor(key));
  }
  return metadata;
}

// "dir/name" is served as "dir/<sha256>.name" in consistent-snapshot repositories.
function hashPrefixed(name, hash) {
  const slash = name.lastIndexOf('/');
  return `${name.slice(0, slash + 1)}${hash}.${name.slice(slash + 1)}`;
}

function uniqueKeys(keys) {
  return [...new Map(keys.map((key) => [key.keyID, key])).values()];
}

export class Repo {
  constructor({ consistent = false, keys = {}, thresholds = {}, rootExpires = GOOD } = {}) {
    this.consistent = consistent;
    this.keys = {
      root: [testKey('root1')],
      timestamp: [testKey('timestamp1')],
      snapshot: [testKey('snapshot1')],
      targets: [testKey('targets1')],
      ...keys,
    };
    this.thresholds = { root: 1, timestamp: 1, snapshot: 1, targets: 1, ...thresholds };
    this.versions = { timestamp: 1, snapshot: 1, targets: 1 };
    this.expires = { timestamp: GOOD, snapshot: GOOD, targets: GOOD };
    this.targetFiles = new Map();
    this.roots = [];
    this.rootKeysInForce = [];
    this.publishRoot({ expires: rootExpires });
  }

  get trustedRoot() {
    return this.roots[0];
  }

  rootSigned(version, expires) {
    const root = new Root({ version, expires, consistentSnapshot: this.consistent });
    for (const role of ROLES) {
      for (const key of this.keys[role]) {
        root.addKey(key.model, role);
      }
      root.roles[role].threshold = this.thresholds[role];
    }
    return root;
  }

  // Publishes the next root from the current keys and thresholds, served as
  // <n>.root.json. By default it is signed by the keys of the root before it and
  // by its own root keys; `version` overrides the version written inside.
  publishRoot({ expires = GOOD, signers, mutate, version } = {}) {
    const signed = this.rootSigned(version ?? this.roots.length + 1, expires);
    mutate?.(signed);
    const keys = signers ?? uniqueKeys([...this.rootKeysInForce, ...this.keys.root]);
    this.roots.push(serialize(signMetadata(signed, keys)));
    this.rootKeysInForce = [...this.keys.root];
  }

  addTarget(name, bytes, { custom, serve = true } = {}) {
    this.targetFiles.set(name, { bytes: Buffer.from(bytes), custom, serve });
  }

  bump(...roles) {
    for (const role of roles) {
      this.versions[role] += 1;
    }
  }

  versionedName(version, role) {
    return this.consistent ? `${version}.${role}.json` : `${role}.json`;
  }

  // signers: keys per role instead of the root's; mutate: per role, edits the
  // signed object before signing; tamper: per role, (bytes) => bytes after
  // signing (the parent's length and hashes are taken from the tampered bytes);
  // served: target name -> bytes served instead of the listed ones.
  build({ signers = {}, mutate = {}, tamper = {}, served = {}, snapshotListsTargetsHashes = false } = {}) {
    const finish = (role, signed) => {
      mutate[role]?.(signed);
      const bytes = serialize(signMetadata(signed, signers[role] ?? this.keys[role]));
      return tamper[role] ? tamper[role](bytes) : bytes;
    };

    const targets = {};
    for (const [name, file] of this.targetFiles) {
      targets[name] = new TargetFile({
        path: name,
        length: file.bytes.length,
        hashes: { sha256: sha256(file.bytes) },
        unrecognizedFields: file.custom ? { custom: file.custom } : {},
      });
    }
    const { versions, expires } = this;
    const targetsBytes = finish(
      'targets',
      new Targets({ version: versions.targets, expires: expires.targets, targets }),
    );
    const targetsMeta = snapshotListsTargetsHashes
      ? { version: versions.targets, length: targetsBytes.length, hashes: { sha256: sha256(targetsBytes) } }
      : { version: versions.targets };
    const snapshotBytes = finish(
      'snapshot',
      new Snapshot({
        version: versions.snapshot,
        expires: expires.snapshot,
        meta: { 'targets.json': new MetaFile(targetsMeta) },
      }),
    );
    const timestampBytes = finish(
      'timestamp',
      new Timestamp({
        version: versions.timestamp,
        expires: expires.timestamp,
        snapshotMeta: new MetaFile({
          version: versions.snapshot,
          length: snapshotBytes.length,
          hashes: { sha256: sha256(snapshotBytes) },
        }),
      }),
    );

    const files = new Map();
    this.roots.forEach((bytes, index) => files.set(`metadata/${index + 1}.root.json`, bytes));
    files.set('metadata/timestamp.json', timestampBytes);
    files.set(`metadata/${this.versionedName(versions.snapshot, 'snapshot')}`, snapshotBytes);
    files.set(`metadata/${this.versionedName(versions.targets, 'targets')}`, targetsBytes);
    for (const [name, file] of this.targetFiles) {
      if (file.serve) {
        const servedName = this.consistent ? hashPrefixed(name, sha256(file.bytes)) : name;
        files.set(`targets/${servedName}`, served[name] ?? file.bytes);
      }
    }
    return files;
  }
}
