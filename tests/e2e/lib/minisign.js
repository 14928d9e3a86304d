// A throw-away minisign key made with node's Ed25519: the public key file and
// signatures the updater checks. `sign` signs as the file `name`, the trusted
// comment's "file:" (the updater takes the version from it).
import crypto from "node:crypto";

export function minisignKey() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync("ed25519");
  const keyId = crypto.randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const keyFile = `untrusted comment: minisign public key\n${Buffer.concat([Buffer.from("Ed"), keyId, raw]).toString("base64")}\n`;
  const sign = (payload, name) => {
    const sig = crypto.sign(null, payload, privateKey);
    const trusted = `timestamp:1765000000\tfile:${name}`;
    const global = crypto.sign(null, Buffer.concat([sig, Buffer.from(trusted)]), privateKey);
    const file =
      `untrusted comment: signature from minisign secret key\n` +
      `${Buffer.concat([Buffer.from("Ed"), keyId, sig]).toString("base64")}\n` +
      `trusted comment: ${trusted}\n${global.toString("base64")}\n`;
    return Buffer.from(file).toString("base64");
  };
  return { pubkey: Buffer.from(keyFile).toString("base64"), sign };
}
