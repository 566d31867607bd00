// The answer of the backend function `route`: the loaded leg, where the service placed
// both ends, and the empty leg from the driver when it could be routed.

export interface RoutePlace {
  lat: number;
  lon: number;
  label: string;
}

export interface RouteDeadhead {
  path: [number, number][];
  miles: number;
  duration_seconds: number;
  origin: RoutePlace;
}

export interface Route {
  path: [number, number][];
  miles: number;
  duration_seconds: number;
  pickup: RoutePlace;
  delivery: RoutePlace;
  deadhead?: RouteDeadhead | null;
  deadhead_error?: string | null;
}
