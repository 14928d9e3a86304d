// A command's answer when it is more than a bare JSON report.
export class Reply {
  constructor({ report, text, code = 0, stderr = [], lines = [] }) {
    Object.assign(this, { report, text, code, stderr, lines });
  }
}

export const reply = (fields) => new Reply(fields);
