import { useEffect, useState } from "react";
import { loadDaemonToken } from "../daemons/token";
import { markStartStep } from "../utils/start-marks";

/** False until the first read of the daemon token has ended, whatever it found. */
export function useDaemonTokenRead(): boolean {
  const [read, setRead] = useState(false);
  useEffect(() => {
    const done = () => {
      markStartStep("token-read");
      setRead(true);
    };
    loadDaemonToken().then(done, done);
  }, []);
  return read;
}
