#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes vandri-markers from the time-zone database's zone1970.tab.

    maps/make_markers.py [CHECKER]

CHECKER is the vandri_markercheck binary of a build (default:
build/maps/vandri_markercheck beside this directory); the file is written
beside this script. Run by hand when the candidates below change.

The coordinates are the ISO 6709 positions of each zone's principal city
(Debian package tzdata, /usr/share/zoneinfo/zone1970.tab), rounded to two
decimals. Each continent keeps its colour.

Which candidates are kept: the ones whose rings and names stay clear of one
another in the frames the program draws by default at 1920 x 1080 pixels (the
globe 1080 pixels across, field of view 0.5 degrees, names in 12-point bold
"helvetica" at 96 dpi as the marker overlay draws them). There the view
centre follows the sub-solar point, so the check covers every view longitude
and every view latitude from -23.44 to +23.44 degrees, the views at most a
degree apart. Two places clash in a view when one lies within 70 degrees of
the view centre, the other within 80 degrees, and the frame areas of their
rings and names have fewer than 2 free pixels between them: a name that can
be read must not run into another. Where both lie farther out than 70 degrees
the globe squeezes any two nearby places together, whatever the list. The checker (maps/markercheck.cpp on the program's own
MarkerLayout, MarkerOverlay and camera) measures the names in the font
fontconfig gives Qt for "helvetica": with Debian's fonts-urw-base35 that is
Nimbus Sans Bold, 16 pixels; the font used is written into the file's header.

The candidates are tried in turns, the first of every continent, then the
second of every continent, and so on (so that each list is in order of
preference); a candidate is kept when it clashes with none kept before.
test_render's MarkerLayout tests check that the shipped file has no clash.
"""
import os
import subprocess
import sys
import tempfile

ZONE_TAB = '/usr/share/zoneinfo/zone1970.tab'
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CHECKER = os.path.join(HERE, '..', 'build', 'maps', 'vandri_markercheck')

# (continent, colour or None for the default red, zones in order of preference).
# A place is named after its zone's last part unless NAMES says otherwise.
CONTINENTS = [
    ('Europe', 'yellow', [
        'Europe/London', 'Europe/Paris', 'Europe/Moscow', 'Europe/Madrid', 'Europe/Rome',
        'Europe/Berlin', 'Europe/Istanbul', 'Europe/Athens', 'Europe/Kyiv', 'Europe/Warsaw',
        'Europe/Lisbon', 'Europe/Helsinki', 'Europe/Dublin', 'Europe/Bucharest',
        'Europe/Belgrade', 'Atlantic/Azores', 'Atlantic/Canary', 'Atlantic/Faroe',
    ]),
    ('Asia', 'orange', [
        'Asia/Tokyo', 'Asia/Shanghai', 'Asia/Kolkata', 'Asia/Singapore', 'Asia/Dubai',
        'Asia/Jakarta', 'Asia/Tehran', 'Asia/Karachi', 'Asia/Seoul', 'Asia/Bangkok',
        'Asia/Hong_Kong', 'Asia/Manila', 'Asia/Riyadh', 'Asia/Dhaka', 'Asia/Novosibirsk',
        'Asia/Vladivostok', 'Asia/Tashkent', 'Asia/Almaty', 'Asia/Yakutsk', 'Asia/Jerusalem',
        'Asia/Baghdad', 'Asia/Kabul', 'Asia/Ho_Chi_Minh', 'Asia/Yangon', 'Asia/Kathmandu',
        'Asia/Colombo', 'Asia/Taipei', 'Asia/Ulaanbaatar', 'Asia/Yekaterinburg',
        'Asia/Magadan', 'Indian/Maldives',
    ]),
    ('Africa', None, [
        'Africa/Cairo', 'Africa/Lagos', 'Africa/Johannesburg', 'Africa/Nairobi',
        'Africa/Casablanca', 'Africa/Algiers', 'Africa/Khartoum', 'Africa/Abidjan',
        'Africa/Tunis', 'Africa/Maputo', 'Africa/Tripoli', 'Africa/Windhoek',
        'Africa/Ndjamena', 'Africa/Monrovia', 'Africa/Juba', 'Indian/Mauritius',
        'Atlantic/Cape_Verde',
    ]),
    ('North and Central America', '#00ff00', [
        'America/New_York', 'America/Los_Angeles', 'America/Mexico_City', 'America/Chicago',
        'America/Toronto', 'America/Vancouver', 'America/Denver', 'America/Anchorage',
        'America/Havana', 'America/Panama', 'America/Halifax', 'America/Phoenix',
        'America/Guatemala', 'America/Winnipeg', 'America/Nuuk', 'America/Edmonton',
        'America/Iqaluit', 'America/Puerto_Rico', 'Atlantic/Bermuda',
    ]),
    ('South America', 'cyan', [
        'America/Sao_Paulo', 'America/Argentina/Buenos_Aires', 'America/Lima',
        'America/Bogota', 'America/Santiago', 'America/Caracas', 'America/Manaus',
        'America/Montevideo', 'America/La_Paz', 'America/Asuncion', 'America/Recife',
        'America/Argentina/Ushuaia', 'Pacific/Galapagos', 'Atlantic/Stanley',
    ]),
    ('Oceania', 'magenta', [
        'Australia/Sydney', 'Pacific/Auckland', 'Australia/Perth', 'Australia/Melbourne',
        'Australia/Brisbane', 'Pacific/Honolulu', 'Australia/Darwin', 'Australia/Adelaide',
        'Pacific/Fiji', 'Pacific/Port_Moresby', 'Pacific/Noumea', 'Pacific/Tahiti',
        'Australia/Hobart', 'Pacific/Guam', 'Pacific/Tarawa', 'Pacific/Easter',
    ]),
    ('Antarctica', 'white', [
        'Antarctica/Palmer', 'Antarctica/Vostok', 'Antarctica/Casey', 'Antarctica/Rothera',
        'Antarctica/Troll', 'Antarctica/Mawson',
    ]),
]

NAMES = {
    'Atlantic/Canary': 'Canary Islands',
    'Atlantic/Faroe': 'Faroe Islands',
    'Pacific/Easter': 'Easter Island',
}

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
#
# Places: written by make_markers.py, which keeps of its candidates those
# whose rings and names stay clear of one another at 1920 x 1080 in the
# default views (the view centre on the sub-solar point, every longitude,
# latitudes -23.44 ... 23.44; checked for places within 70 degrees of the
# view centre), measured in %s.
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


def read_zones():
    zones = {}
    with open(ZONE_TAB, encoding='utf-8') as tab:
        for line in tab:
            if line.startswith('#'):
                continue
            fields = line.rstrip('\n').split('\t')
            zones[fields[2]] = iso6709(fields[1])
    missing = [zone for _, _, names in CONTINENTS for zone in names if zone not in zones]
    if missing:
        sys.exit('not in zone1970.tab: ' + ', '.join(missing))
    return zones


def place_line(zones, zone, colour):
    lat, lon = zones[zone]
    name = NAMES.get(zone, zone.split('/')[-1].replace('_', ' '))
    colour_text = ' color=%s' % colour if colour else ''
    return '%.2f %.2f "%s"%s\n' % (lat, lon, name, colour_text)


def trial_order():
    """(continent, zone, colour) in turns: every continent's first, then second, ..."""
    longest = max(len(names) for _, _, names in CONTINENTS)
    return [(continent, names[rank], colour)
            for rank in range(longest)
            for continent, colour, names in CONTINENTS if rank < len(names)]


def run_checker(checker, lines, select):
    """The checker's output lines for a marker file of `lines`."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, 'candidates')
        with open(path, 'w', encoding='latin-1') as f:
            f.write(''.join(lines))
        env = dict(os.environ, XDG_RUNTIME_DIR=work)
        args = [checker, '--select', path] if select else [checker, path]
        result = subprocess.run(args, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit('%s failed (status %d):\n%s%s'
                 % (checker, result.returncode, result.stdout, result.stderr))
    return result.stdout.splitlines()


def main():
    checker = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_CHECKER
    zones = read_zones()
    trials = trial_order()
    output = run_checker(checker, [place_line(zones, z, c) for _, z, c in trials], select=True)
    font = output[0].split(': ', 1)[1]
    if not font.startswith('Nimbus Sans ') or 'Narrow' in font:
        sys.exit('names measured in %s: install fonts-urw-base35, whose Nimbus Sans Bold '
                 'the program and the tests draw with' % font)
    kept = {trials[int(index)][1] for index in output[1:]}

    out = [HEADER % (ZONE_TAB, font)]
    for continent, colour, names in CONTINENTS:
        out.append('\n# %s\n' % continent)
        out.extend(place_line(zones, zone, colour) for zone in names if zone in kept)
    run_checker(checker, [line for line in out if not line.startswith(('#', '\n'))], select=False)
    with open(os.path.join(HERE, 'vandri-markers'), 'w', encoding='latin-1') as f:
        f.write(''.join(out))
    for continent, _, names in CONTINENTS:
        print('%s: %d of %d' % (continent, sum(zone in kept for zone in names), len(names)))


if __name__ == '__main__':
    main()
