#!/usr/bin/python3
"""Writes vandri-markers from the time-zone database's zone1970.tab.

The coordinates are the ISO 6709 positions of each zone's principal city
(Debian package tzdata, /usr/share/zoneinfo/zone1970.tab), rounded to two
decimals. Run by hand when the selection below changes.
"""
import sys

ZONE_TAB = '/usr/share/zoneinfo/zone1970.tab'

# (zone, colour or None for the default red), grouped by continent.
PLACES = [
    # Europe
    ('Europe/London', 'yellow'), ('Europe/Paris', 'yellow'), ('Europe/Berlin', 'yellow'),
    ('Europe/Madrid', 'yellow'), ('Europe/Rome', 'yellow'),
    ('Europe/Warsaw', 'yellow'), ('Europe/Belgrade', 'yellow'), ('Europe/Helsinki', 'yellow'),
    ('Europe/Athens', 'yellow'), ('Europe/Istanbul', 'yellow'), ('Europe/Moscow', 'yellow'),
    ('Europe/Kyiv', 'yellow'), ('Europe/Lisbon', 'yellow'), ('Europe/Dublin', 'yellow'),
    ('Europe/Bucharest', 'yellow'), ('Atlantic/Azores', 'yellow'),
    # Asia
    ('Asia/Tokyo', 'orange'), ('Asia/Shanghai', 'orange'), ('Asia/Hong_Kong', 'orange'),
    ('Asia/Singapore', 'orange'), ('Asia/Kolkata', 'orange'), ('Asia/Karachi', 'orange'),
    ('Asia/Dubai', 'orange'), ('Asia/Tehran', 'orange'), ('Asia/Riyadh', 'orange'),
    ('Asia/Baghdad', 'orange'), ('Asia/Bangkok', 'orange'), ('Asia/Jakarta', 'orange'),
    ('Asia/Manila', 'orange'), ('Asia/Seoul', 'orange'), ('Asia/Dhaka', 'orange'),
    ('Asia/Kathmandu', 'orange'), ('Asia/Tashkent', 'orange'), ('Asia/Almaty', 'orange'),
    ('Asia/Yangon', 'orange'), ('Asia/Ho_Chi_Minh', 'orange'), ('Asia/Vladivostok', 'orange'),
    ('Asia/Novosibirsk', 'orange'), ('Asia/Jerusalem', 'orange'), ('Asia/Taipei', 'orange'),
    ('Asia/Kabul', 'orange'), ('Asia/Yakutsk', 'orange'), ('Asia/Colombo', 'orange'),
    # Africa
    ('Africa/Cairo', None), ('Africa/Lagos', None), ('Africa/Nairobi', None),
    ('Africa/Johannesburg', None), ('Africa/Casablanca', None), ('Africa/Algiers', None),
    ('Africa/Tunis', None), ('Africa/Khartoum', None), ('Africa/Abidjan', None),
    ('Africa/Maputo', None), ('Africa/Tripoli', None), ('Africa/Windhoek', None),
    ('Africa/Ndjamena', None), ('Africa/Monrovia', None),
    # North and Central America
    ('America/New_York', '#00ff00'), ('America/Chicago', '#00ff00'),
    ('America/Denver', '#00ff00'), ('America/Los_Angeles', '#00ff00'),
    ('America/Anchorage', '#00ff00'), ('America/Toronto', '#00ff00'),
    ('America/Vancouver', '#00ff00'), ('America/Mexico_City', '#00ff00'),
    ('America/Havana', '#00ff00'), ('America/Panama', '#00ff00'),
    ('America/Halifax', '#00ff00'), ('America/Phoenix', '#00ff00'),
    ('America/Guatemala', '#00ff00'), ('America/Winnipeg', '#00ff00'),
    ('America/Nuuk', '#00ff00'),
    # South America
    ('America/Bogota', 'cyan'), ('America/Lima', 'cyan'), ('America/Santiago', 'cyan'),
    ('America/Sao_Paulo', 'cyan'), ('America/Argentina/Buenos_Aires', 'cyan'),
    ('America/Caracas', 'cyan'), ('America/Montevideo', 'cyan'), ('America/La_Paz', 'cyan'),
    ('America/Manaus', 'cyan'), ('America/Asuncion', 'cyan'),
    # Oceania
    ('Australia/Sydney', 'magenta'), ('Australia/Melbourne', 'magenta'),
    ('Australia/Perth', 'magenta'), ('Australia/Brisbane', 'magenta'),
    ('Australia/Adelaide', 'magenta'), ('Australia/Darwin', 'magenta'),
    ('Pacific/Auckland', 'magenta'), ('Pacific/Honolulu', 'magenta'),
    ('Pacific/Fiji', 'magenta'), ('Pacific/Port_Moresby', 'magenta'),
    ('Pacific/Noumea', 'magenta'), ('Pacific/Tahiti', 'magenta'),
    # Antarctica
    ('Antarctica/Palmer', 'white'), ('Antarctica/Rothera', 'white'),
    ('Antarctica/Vostok', 'white'), ('Antarctica/Casey', 'white'),
]

HEADER = '''\
# Vandri marker file: the places drawn on the globe.
#
# One place a line: LATITUDE LONGITUDE "NAME" color=COLOUR
#   LATITUDE   decimal degrees, north positive
#   LONGITUDE  decimal degrees, east positive
#   NAME       between double quotes; may contain blanks
#   COLOUR     optional: a colour name (yellow, cyan, ...) or #RRGGBB;
#              red when it is left out
# Blanks or tabs separate the fields. Blank lines and lines whose first
# character is "#" are ignored; a "#" before "color=" keeps the place red.
#
# Coordinates: the principal city of each time zone in the time-zone
# database's zone1970.tab (ISO 6709 positions; Debian package tzdata,
# %s), rounded to two decimals.
'''


def iso6709(text):
    """Splits '+DDMM[SS]+DDDMM[SS]' into decimal latitude and longitude."""
    split = max(text.rfind('+'), text.rfind('-'))
    return dms(text[:split], 2), dms(text[split:], 3)


def dms(part, degree_digits):
    sign = -1 if part[0] == '-' else 1
    digits = part[1:]
    deg = int(digits[:degree_digits])
    minutes = int(digits[degree_digits:degree_digits + 2])
    seconds = int(digits[degree_digits + 2:] or 0)
    return sign * (deg + minutes / 60 + seconds / 3600)


def main():
    zones = {}
    with open(ZONE_TAB, encoding='utf-8') as tab:
        for line in tab:
            if line.startswith('#'):
                continue
            fields = line.rstrip('\n').split('\t')
            zones[fields[2]] = iso6709(fields[1])
    missing = [zone for zone, _ in PLACES if zone not in zones]
    if missing:
        sys.exit('not in zone1970.tab: ' + ', '.join(missing))
    out = [HEADER % ZONE_TAB]
    section = None
    for zone, colour in PLACES:
        lat, lon = zones[zone]
        name = zone.split('/')[-1].replace('_', ' ')
        continent = zone.split('/')[0]
        if continent != section:
            out.append('\n# %s\n' % continent)
            section = continent
        colour_text = ' color=%s' % colour if colour else ''
        out.append('%.2f %.2f "%s"%s\n' % (lat, lon, name, colour_text))
    with open('vandri-markers', 'w', encoding='latin-1') as f:
        f.write(''.join(out))


if __name__ == '__main__':
    main()
