// The route card's place above the capture screen's fields: nothing while the Labs switch
// "Route map" is off; the card itself (and its map library) loads on first use.
import { useCaptureStore } from '../../stores/captureStore';
import { useLabsStore } from '../../stores/labsStore';
import { LazyRouteCard } from './LazyRouteCard';
import type { CardAnswer } from './routeText';

export function RouteCardSlot() {
  const on = useLabsStore((s) => s.routeMap);
  const data = useCaptureStore((s) => s.extractedData);
  const answer = useCaptureStore((s) => s.routeAnswer) as CardAnswer | null;
  if (!on) return null;
  return (
    <LazyRouteCard
      driverLocation={data?.driver_location ?? ''}
      pickup={data?.pickup_location ?? ''}
      delivery={data?.delivery_location ?? ''}
      quotedMiles={data?.miles ?? ''}
      rate={data?.rate ?? ''}
      answer={answer}
      onAnswer={(next) => useCaptureStore.getState().setRouteAnswer(next)}
    />
  );
}
