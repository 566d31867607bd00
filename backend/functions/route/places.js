// The places the local route function knows: larger US freight towns with their state
// and position. Deterministic by design, so the card, its tests and a demo always get
// the same answer for the same places.
export const PLACES = Object.freeze(
  [
    ['Albuquerque', 'NM', 35.0844, -106.6504], ['Amarillo', 'TX', 35.222, -101.8313], ['Atlanta', 'GA', 33.749, -84.388],
    ['Austin', 'TX', 30.2672, -97.7431], ['Baltimore', 'MD', 39.2904, -76.6122], ['Birmingham', 'AL', 33.5186, -86.8104],
    ['Boise', 'ID', 43.615, -116.2023], ['Boston', 'MA', 42.3601, -71.0589], ['Buffalo', 'NY', 42.8864, -78.8784],
    ['Charlotte', 'NC', 35.2271, -80.8431], ['Chicago', 'IL', 41.8781, -87.6298], ['Cincinnati', 'OH', 39.1031, -84.512],
    ['Cleveland', 'OH', 41.4993, -81.6944], ['Columbus', 'OH', 39.9612, -82.9988], ['Dallas', 'TX', 32.7767, -96.797],
    ['Denver', 'CO', 39.7392, -104.9903], ['Des Moines', 'IA', 41.5868, -93.625], ['Detroit', 'MI', 42.3314, -83.0458],
    ['El Paso', 'TX', 31.7619, -106.485], ['Fort Worth', 'TX', 32.7555, -97.3308], ['Fresno', 'CA', 36.7378, -119.7871],
    ['Houston', 'TX', 29.7604, -95.3698], ['Indianapolis', 'IN', 39.7684, -86.1581], ['Jacksonville', 'FL', 30.3322, -81.6557],
    ['Joliet', 'IL', 41.525, -88.0817], ['Joplin', 'MO', 37.0842, -94.5133], ['Kansas City', 'MO', 39.0997, -94.5786],
    ['Laredo', 'TX', 27.5306, -99.4803], ['Las Vegas', 'NV', 36.1699, -115.1398], ['Little Rock', 'AR', 34.7465, -92.2896],
    ['Los Angeles', 'CA', 34.0522, -118.2437], ['Louisville', 'KY', 38.2527, -85.7585], ['Memphis', 'TN', 35.1495, -90.049],
    ['Miami', 'FL', 25.7617, -80.1918], ['Milwaukee', 'WI', 43.0389, -87.9065], ['Minneapolis', 'MN', 44.9778, -93.265],
    ['Nashville', 'TN', 36.1627, -86.7816], ['New Orleans', 'LA', 29.9511, -90.0715], ['Newark', 'NJ', 40.7357, -74.1724],
    ['Oklahoma City', 'OK', 35.4676, -97.5164], ['Omaha', 'NE', 41.2565, -95.9345], ['Orlando', 'FL', 28.5383, -81.3792],
    ['Philadelphia', 'PA', 39.9526, -75.1652], ['Phoenix', 'AZ', 33.4484, -112.074], ['Pittsburgh', 'PA', 40.4406, -79.9959],
    ['Portland', 'OR', 45.5152, -122.6784], ['Reno', 'NV', 39.5296, -119.8138], ['Sacramento', 'CA', 38.5816, -121.4944],
    ['Salt Lake City', 'UT', 40.7608, -111.891], ['San Antonio', 'TX', 29.4241, -98.4936], ['Savannah', 'GA', 32.0809, -81.0912],
    ['Seattle', 'WA', 47.6062, -122.3321], ['Springfield', 'MO', 37.209, -93.2923], ['St. Louis', 'MO', 38.627, -90.1994],
    ['Tampa', 'FL', 27.9506, -82.4572], ['Tucson', 'AZ', 32.2226, -110.9747], ['Tulsa', 'OK', 36.154, -95.9928],
    ['Wichita', 'KS', 37.6872, -97.3301],
  ].map(([city, state, lat, lon]) => Object.freeze({ city, state, lat, lon })),
);

// Full names of the states the table uses, for places said with the name spelled out.
export const STATE_NAMES = Object.freeze({
  AL: 'Alabama', AR: 'Arkansas', AZ: 'Arizona', CA: 'California', CO: 'Colorado', FL: 'Florida', GA: 'Georgia',
  IA: 'Iowa', ID: 'Idaho', IL: 'Illinois', IN: 'Indiana', KS: 'Kansas', KY: 'Kentucky', LA: 'Louisiana',
  MA: 'Massachusetts', MD: 'Maryland', MI: 'Michigan', MN: 'Minnesota', MO: 'Missouri', NC: 'North Carolina',
  NE: 'Nebraska', NJ: 'New Jersey', NM: 'New Mexico', NV: 'Nevada', NY: 'New York', OH: 'Ohio', OK: 'Oklahoma',
  OR: 'Oregon', PA: 'Pennsylvania', TN: 'Tennessee', TX: 'Texas', UT: 'Utah', WA: 'Washington', WI: 'Wisconsin',
});
