// The program runs that new messages start (notification, mark-delivered),
// a few at a time. The newest waits least: a message that arrives after a
// burst is handled next, and the burst after it.
export interface DeliveryQueue<T> {
  add(item: T): void;
  readonly waiting: number;
  readonly running: number;
  clear(): void;
}

export const deliveriesAtOnce = 3;

export function createDeliveryQueue<T>(run: (item: T) => Promise<unknown>, atOnce = deliveriesAtOnce): DeliveryQueue<T> {
  let waiting: T[] = [];
  let running = 0;
  const pump = () => {
    while (running < atOnce && waiting.length > 0) {
      const item = waiting.pop() as T;
      running += 1;
      let done: Promise<unknown>;
      try {
        done = run(item);
      } catch (error) {
        done = Promise.reject(error);
      }
      void done
        .catch(() => undefined)
        .finally(() => {
          running -= 1;
          pump();
        });
    }
  };
  return {
    add(item) {
      waiting.push(item);
      pump();
    },
    get waiting() {
      return waiting.length;
    },
    get running() {
      return running;
    },
    clear() {
      waiting = [];
    },
  };
}
