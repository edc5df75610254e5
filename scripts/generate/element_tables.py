#!/usr/bin/python3
"""Generates the constant element tables of tables/elements/ from the data
files of Debian's Python packages.

Run by hand with Debian's interpreter (it sees the packages below):
    /usr/bin/python3 scripts/generate/element_tables.py
and commit the two generated files:
    tables/elements/ElementData.cpp   atoms, form factors, radii, tubes, neutrons
    tables/elements/ResonantData.cpp  resonant terms f1, f2 against energy

Sources (packages: python3-periodictable, python3-xrayutilities,
python3-gemmi, python3-pymatgen, python3-cctbx):
- Form factors: Waasmaier & Kirfel (1995), periodictable/xsf/f0_WaasKirf.dat.
  "Siva" there is our "Sival"; "D" repeats "H". The rows Es..Lr have no fit
  and are all zero. "Y3+" is missing from that file; cctbx carries the
  same table with it (cctbx.eltbx.xray_scattering.wk1995("Y3+")), and its
  row is taken from there (FF_FROM_CCTBX). Its b1 and b4 are negative, yet
  the sum stays between 36 and 1 electrons up to sin(theta)/lambda = 6
  (the range of the fits). Every other row is checked against cctbx's
  (but "H": cctbx gives its own fit there).
- Resonant terms: Henke, Gullikson & Davis (1993), periodictable/xsf/*.nff.
  For Be, Si, Sc, Ti, Zr, Ru, La, Gd and W those files carry later updates
  (other grids); the 1993 grid of these nine comes from xrayutilities'
  f1f2_Henke.dat.xz, where the undefined f1 (-9999) is written -0.9999.
  Si: f1 of that file has a bump of 0.15 electrons at 9757.73 eV (no edge
  there) and lies 0.03-0.05 above the later tables at 4-10 keV, so Si's f1
  and f2 are cctbx's Henke table (cctbx.eltbx.henke) read at the energies
  of the 1993 grid (HENKE_FROM_CCTBX).
  Every list is checked against cctbx's Henke table at the tube lines and
  at its rows from 5 keV up, away from edges (check_second_source).
  Mo: neither package has the 1993 values. xrayutilities carries the Nov
  1997 revision of 10-930 eV at five digits, on a grid thinned to 56 rows
  above 930 eV and with the K-edge pair 20000.3/20000.5 eV rounded to one
  energy; periodictable carries the same revision plus that of Aug 2004
  (25-60 eV) at full precision on the regular grid (909 rows). We take
  periodictable's list: above 930 eV, the whole range of diffraction, it is
  the 1993 table; below, it is the later revision (f1 defined from 19.2 eV).
- Neutron lengths: Sears (1992). Real parts from gemmi's neutron92
  coefficients (checked against pymatgen's neutron_scattering_length.json),
  absorption from periodictable (not its b_c, a later compilation), the
  imaginary parts of the seven elements that Sears lists with one typed in
  from his table below (each checked against -absorption / 3596).
- Radii: neutral rows from pymatgen's metallic radius, else periodictable's
  covalent radius, else gemmi's covalent radius; ions from pymatgen's
  Shannon (1976) ionic radius at the lowest coordination number listed
  (high spin first), else Pauling's anion radius, else the neutral radius
  of the element (no published radius for that charge). A few values of the
  table the program has always carried are kept as they are (KEPT_RADII).
- Atoms: periodictable's masses rounded to 3 decimals, with the values the
  program has always carried kept (KEPT_MASSES); British spellings.
"""

import json
import lzma
import math
import os
import re
import sys

import gemmi
import periodictable
import pymatgen.core
from cctbx.eltbx import henke, xray_scattering

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
XSF = os.path.join(os.path.dirname(periodictable.__file__), "xsf")
XRU_HENKE = "/usr/lib/python3/dist-packages/xrayutilities/materials/data/f1f2_Henke.dat.xz"
PYMATGEN_TABLE = os.path.join(os.path.dirname(pymatgen.core.__file__), "periodic_table.json")
PYMATGEN_NEUTRON = os.path.join(os.path.dirname(pymatgen.core.__file__), "..", "analysis",
                                "diffraction", "neutron_scattering_length.json")

HEADER = "#include \"tables/elements/ElementTables.h\"\n"


def fail(msg):
    sys.exit("element_tables.py: " + msg)


def lit(text):
    """A float literal from a number as written in a data file."""
    text = text.strip()
    float(text)  # must parse
    if not re.search(r"[.eE]", text):
        text += ".0"
    return text + "f"


def num(x, digits=None):
    if digits is not None:
        x = round(x, digits)
    return lit(repr(float(x)))


def element_symbols():
    return [el.symbol for el in periodictable.elements if 1 <= el.number <= 103]


# ---------------------------------------------------------------- atoms
BRITISH = {"aluminum": "aluminium", "sulfur": "sulphur", "cesium": "caesium"}
KEPT_MASSES = {"H": 1.008, "He": 4.003, "C": 12.011, "Fe": 55.847, "Tc": 98.0, "Pm": 145.0,
               "U": 238.028, "Lr": 260.0, "D": 2.0}


def atom_rows():
    rows = []
    for el in periodictable.elements:
        if not 1 <= el.number <= 103:
            continue
        name = BRITISH.get(el.name, el.name)
        mass = KEPT_MASSES.get(el.symbol, round(el.mass, 3))
        rows.append((el.number, el.symbol, name, mass))
        if el.symbol == "H":
            rows.append((1, "D", "deuterium", KEPT_MASSES["D"]))
    if len(rows) != 104:
        fail("atom table has %d rows" % len(rows))
    return rows


# ---------------------------------------------------------------- form factors
FF_IONS = ("H1- Li1+ Be2+ Cval O1- O2- F1- Na1+ Mg2+ Al3+ Sival Si4+ Cl1- K1+ Ca2+ Sc3+ Ti2+ Ti3+ "
           "Ti4+ V2+ V3+ V5+ Cr2+ Cr3+ Mn2+ Mn3+ Mn4+ Fe2+ Fe3+ Co2+ Co3+ Ni2+ Ni3+ Cu1+ Cu2+ Zn2+ "
           "Ga3+ Ge4+ Br1- Rb1+ Sr2+ Y3+ Zr4+ Nb3+ Nb5+ Mo3+ Mo5+ Mo6+ Ru3+ Ru4+ Rh3+ Rh4+ Pd2+ "
           "Pd4+ Ag1+ Ag2+ Cd2+ In3+ Sn2+ Sn4+ Sb3+ Sb5+ I1- Cs1+ Ba2+ La3+ Ce3+ Ce4+ Pr3+ Pr4+ "
           "Nd3+ Pm3+ Sm3+ Eu2+ Eu3+ Gd3+ Tb3+ Dy3+ Ho3+ Er3+ Tm3+ Yb2+ Yb3+ Lu3+ Hf4+ Ta5+ W6+ "
           "Os4+ Ir3+ Ir4+ Pt2+ Pt4+ Au1+ Au3+ Hg1+ Hg2+ Tl1+ Tl3+ Pb2+ Pb4+ Bi3+ Bi5+ Ra2+ Ac3+ "
           "Th4+ U3+ U4+ U6+ Np3+ Np4+ Np6+ Pu3+ Pu4+ Pu6+").split()
FF_ZERO = ["Es", "Fm", "Md", "No", "Lr"]
# Waasmaier-Kirfel rows missing from periodictable's file, with their
# electron count at s = 0.
FF_FROM_CCTBX = {"Y3+": 36}
FF_RENAMED = {"Siva": "Sival"}


def read_waaskirf():
    coef = {}
    label = None
    with open(os.path.join(XSF, "f0_WaasKirf.dat")) as f:
        for line in f:
            if line.startswith("#S"):
                label = FF_RENAMED.get(line.split()[2], line.split()[2])
            elif line.startswith("#") or not line.strip():
                continue
            elif label is not None:
                v = line.split()
                if len(v) != 11:
                    fail("bad coefficient line for " + label)
                # file order: a1..a5 c b1..b5
                coef[label] = (v[0:5], v[6:11], v[5])
                label = None
    return coef


def read_cctbx_waaskirf(label):
    """a1..a5, b1..b5, c of cctbx's Waasmaier-Kirfel row, written as the
    data file writes them (6 decimals)."""
    fit = xray_scattering.wk1995(label, True).fetch()
    text = lambda x: "%.6f" % x
    return [text(x) for x in fit.array_of_a()], [text(x) for x in fit.array_of_b()], text(fit.c())


def formfactor_rows():
    coef = read_waaskirf()
    for k in FF_FROM_CCTBX:
        if k in coef:
            fail("form factor %s is in the data file now: take it from there" % k)
        coef[k] = read_cctbx_waaskirf(k)
    neutral = [s for s in element_symbols() if periodictable.elements.symbol(s).number <= 98]
    keys = ["H", "D"] + neutral[1:] + FF_IONS
    rows = []
    for k in keys:
        src = coef.get("H" if k == "D" else k)
        if src is None:
            fail("no form factor for " + k)
        rows.append((k,) + src)
    zero = ["0"] * 5
    for k in FF_ZERO:
        rows.append((k, zero, zero, "0"))
    if len(rows) != 218:
        fail("form-factor table has %d rows" % len(rows))
    unused = set(coef) - set(r[0] for r in rows)
    if unused:
        fail("form factors not used: %s" % sorted(unused))
    return rows


# ---------------------------------------------------------------- radii
RADIUS_GROUPS = (
    "H 0 1+ 1-; D 0 1+ 1-; He 0; Li 0 1+; Be 0 2+; B 0 1+ 2+ 3+ 2- 3-; C 0 1+ 2+ 3+ 4+ 1- 2- 4-; "
    "N 0 1+ 2+ 3+ 4+ 5+ 1- 2- 3-; O 0 1- 2-; F 0 7+ 1-; Ne 0; Na 0 1+; Mg 0 2+; Al 0 3+; "
    "Si 0 2+ 3+ 4+ 1- 4-; P 0 1+ 2+ 3+ 4+ 5+ 1- 2- 3-; S 0 1+ 2+ 3+ 4+ 5+ 6+ 1- 2-; "
    "Cl 0 1+ 3+ 5+ 7+ 1-; Ar 0; K 0 1+; Ca 0 1+ 2+; Sc 0 1+ 2+ 3+; Ti 0 2+ 3+ 4+; "
    "V 0 1+ 2+ 3+ 4+ 5+; Cr 0 1+ 2+ 3+ 4+ 5+ 6+; Mn 0 1+ 2+ 3+ 4+ 5+ 6+ 7+ 1-; "
    "Fe 0 1+ 2+ 3+ 4+ 6+; Co 0 1+ 2+ 3+ 4+ 1-; Ni 0 1+ 2+ 3+ 4+; Cu 0 1+ 2+ 3+; Zn 0 2+; "
    "Ga 0 1+ 2+ 3+; Ge 0 2+ 3+ 4+ 4-; As 0 2+ 3+ 4+ 5+ 1- 2- 3-; Se 0 1+ 2+ 4+ 6+ 1- 2-; "
    "Br 0 1+ 3+ 5+ 7+ 1-; Kr 0 2+; Rb 0 1+; Sr 0 2+; Y 0 1+ 2+ 3+; Zr 0 1+ 2+ 3+ 4+; "
    "Nb 0 1+ 2+ 3+ 4+ 5+; Mo 0 1+ 2+ 3+ 4+ 5+ 6+; Tc 0 2+ 3+ 4+ 6+ 7+; Ru 0 2+ 3+ 4+ 5+ 6+ 7+; "
    "Rh 0 1+ 2+ 3+ 4+ 5+ 1-; Pd 0 1+ 2+ 3+ 4+; Ag 0 1+ 2+ 3+; Cd 0 2+; In 0 1+ 2+ 3+; "
    "Sn 0 2+ 3+ 4+; Sb 0 2+ 3+ 4+ 5+ 6+ 2- 3-; Te 0 1+ 2+ 4+ 6+ 1- 2-; I 0 1+ 3+ 5+ 7+ 1-; "
    "Xe 0 2+ 4+ 6+ 8+; Cs 0 1+; Ba 0 2+; La 0 1+ 2+ 3+ 4+; Ce 0 2+ 3+ 4+; Pr 0 2+ 3+ 4+; "
    "Nd 0 2+ 3+ 4+; Pm 0 3+; Sm 0 2+ 3+; Eu 0 2+ 3+ 4+; Gd 0 1+ 2+ 3+ 4+; Tb 0 1+ 2+ 3+ 4+; "
    "Dy 0 2+ 3+; Ho 0 2+ 3+; Er 0 1+ 2+ 3+; Tm 0 2+ 3+; Yb 0 2+ 3+; Lu 0 2+ 3+; Hf 0 2+ 3+ 4+; "
    "Ta 0 1+ 2+ 3+ 4+ 5+; W 0 2+ 3+ 4+ 5+ 6+; Re 0 1+ 2+ 3+ 4+ 5+ 6+ 7+; "
    "Os 0 1+ 2+ 4+ 5+ 6+ 7+ 8+; Ir 0 1+ 2+ 3+ 4+ 5+; Pt 0 2+ 3+ 4+ 5+ 6+; Au 0 1+ 2+ 3+ 5+; "
    "Hg 0 1+ 2+; Tl 0 1+ 3+; Pb 0 2+ 4+; Bi 0 1+ 2+ 3+ 5+ 2-; Po 0 2+ 4+ 6+; At 0 7+; Rn 0; "
    "Fr 0 1+; Ra 0 2+; Ac 0 3+; Th 0 2+ 3+ 4+; Pa 0 3+ 4+ 5+; U 0 1+ 2+ 3+ 4+ 5+ 6+; "
    "Np 0 2+ 3+ 4+ 5+ 6+ 7+; Pu 0 2+ 3+ 4+ 5+ 6+; Am 0 2+ 3+ 4+ 5+ 6+; Cm 0 3+ 4+; Bk 0 3+ 4+; "
    "Cf 0 3+; Es 0; Fm 0; Md 0; No 0; Lr 0")
KEPT_RADII = {"H": 0.78, "H1+": -0.38, "D": 0.78, "D1+": -0.24, "C4+": -0.08, "O": 0.66,
              "O2-": 1.21, "Si4-": 2.72, "Fe": 1.27, "Fe3+": 0.49, "Lr": 1.42}
# Pauling's radii of anions that Shannon does not list (The Nature of the
# Chemical Bond, 3rd ed., table 13-3).
PAULING_ANIONS = {"H1-": 2.08, "D1-": 2.08, "C4-": 2.60, "Si4-": 2.71, "Ge4-": 2.72,
                  "P3-": 2.12, "As3-": 2.22, "Sb3-": 2.45}
ROMAN = {"I": 1, "V": 5, "X": 10}


def roman_cn(text):
    m = re.match(r"[IVX]+", text)
    vals = [ROMAN[c] for c in m.group(0)]
    return sum(-v if i + 1 < len(vals) and vals[i + 1] > v else v for i, v in enumerate(vals))


def shannon_ionic(entry, charge):
    by_cn = entry.get("Shannon radii", {}).get(charge)
    if not by_cn:
        return None
    cn = min(by_cn, key=lambda k: (roman_cn(k), k))
    spins = by_cn[cn]
    for spin in ("High Spin", "", "Low Spin"):
        if spin in spins:
            return spins[spin]["ionic_radius"]
    return None


def radius_rows():
    pm = json.load(open(PYMATGEN_TABLE))
    rows = []
    for group in RADIUS_GROUPS.split(";"):
        parts = group.split()
        sym, charges = parts[0], parts[1:]
        src = "H" if sym == "D" else sym
        entry = pm[src]
        metallic = entry.get("Metallic radius")
        if isinstance(metallic, (int, float)):
            neutral = float(metallic)
        else:
            cov = periodictable.elements.symbol(src).covalent_radius
            neutral = cov if cov is not None else round(gemmi.Element(src).covalent_r, 2)
        neutral = KEPT_RADII.get(sym, neutral)
        for c in charges:
            if c == "0":
                rows.append((sym, neutral))
                continue
            key = sym + c
            pm_charge = c[:-1] if c.endswith("+") else "-" + c[:-1]
            r = shannon_ionic(entry, pm_charge)
            if r is None:
                r = PAULING_ANIONS.get(key, neutral)
            rows.append((key, KEPT_RADII.get(key, r)))
    if len(rows) != 442:
        fail("radius table has %d rows" % len(rows))
    return rows


# ---------------------------------------------------------------- tubes
TUBES = [("CrA1", "2.2897"), ("CrA2", "2.29361"), ("Cr", "2.2909"),
         ("FeA1", "1.93604"), ("FeA2", "1.93998"), ("Fe", "1.9373"),
         ("CuA1", "1.54056"), ("CuA2", "1.54439"), ("Cu", "1.5418"),
         ("MoA1", "0.7093"), ("MoA2", "0.71359"), ("Mo", "0.7107"),
         ("AgA1", "0.55941"), ("AgA2", "0.5638"), ("Ag", "0.5608")]

# ---------------------------------------------------------------- neutrons
NEUTRON_KEYS = ("H D He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu "
                "Zn Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba "
                "La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi "
                "Th U").split()
# Sears, Neutron News 3 (1992) 26-37: the elements with an imaginary part.
SEARS_IMAGINARY = {"B": -0.213, "Cd": -0.70, "In": -0.0539, "Sm": -1.65, "Eu": -1.26,
                   "Gd": -13.82, "Dy": -0.276}


def neutron_rows():
    pmn = json.load(open(PYMATGEN_NEUTRON))
    rows = []
    for k in NEUTRON_KEYS:
        real = gemmi.Element(k).neutron92.get_coefs()[0]
        if k in pmn and isinstance(pmn[k], (int, float)) and abs(pmn[k] - real) > 1e-6:
            fail("gemmi and pymatgen differ for the neutron length of " + k)
        el = periodictable.D if k == "D" else periodictable.elements.symbol(k)
        absorption = el.neutron.absorption
        imag = SEARS_IMAGINARY.get(k, 0.0)
        if imag and abs(-absorption / 3596.0 - imag) > 0.02 * abs(imag):
            fail("imaginary length of %s does not match its absorption" % k)
        rows.append((k, real, imag, absorption))
    return rows


# ---------------------------------------------------------------- resonant terms
HENKE_1993_FROM_XRU = ["Be", "Si", "Sc", "Ti", "Zr", "Ru", "La", "Gd", "W"]
HENKE_FROM_CCTBX = ["Si"]
# Largest difference (electrons) from cctbx's Henke table that check_second_source
# accepts. Mo differs by up to 0.03 from 5 keV up: the lists carry different
# revisions of it (see the module's note).
SECOND_SOURCE_TOLERANCE = 0.004
SECOND_SOURCE_EXCEPTIONS = {"Mo": 0.035}
HC_EV_ANGSTROM = 12398.4198


def read_nff(sym):
    rows = []
    with open(os.path.join(XSF, sym.lower() + ".nff")) as f:
        next(f)
        for line in f:
            if line.strip():
                rows.append(line.split()[:3])
    return rows


def read_xru():
    out = {}
    cur = None
    with lzma.open(XRU_HENKE, "rt") as f:
        for line in f:
            if line.startswith("#S"):
                cur = line.split()[2]
                out[cur] = []
            elif line.startswith("#") or not line.strip():
                continue
            elif cur is not None:
                e, f1, f2 = line.split()[:3]
                if float(f1) == -0.9999:
                    if float(e) >= 29.3:
                        fail("undefined f1 above 29.3 eV for " + cur)
                    f1 = "-9999."
                out[cur].append([e, f1, f2])
    return out


def six_digits(x):
    return "%.6g" % x


def read_cctbx_henke(sym, grid):
    """Rows of cctbx's Henke table for sym at the energies of grid; f1 stays
    undefined (-9999.) where the grid has it undefined."""
    table = henke.table(sym)
    z = periodictable.elements.symbol(sym).number
    # A value the grid's file has as well keeps the file's spelling.
    same = lambda value, text: text if float(six_digits(value)) == float(text) else six_digits(value)
    rows = []
    for e, f1, f2 in grid:
        v = table.at_ev(float(e))
        if not v.is_valid_fdp():
            fail("cctbx has no f2 for %s at %s eV" % (sym, e))
        if float(f1) == -9999.0:
            rows.append([e, f1, same(v.fdp(), f2)])
        elif not v.is_valid_fp():
            fail("cctbx has no f1 for %s at %s eV" % (sym, e))
        else:
            rows.append([e, same(v.fp() + z, f1), same(v.fdp(), f2)])
    return rows


def resonant_lists():
    xru = read_xru()
    lists = []
    for el in periodictable.elements:
        if not 1 <= el.number <= 92:
            continue
        rows = xru[el.symbol] if el.symbol in HENKE_1993_FROM_XRU else read_nff(el.symbol)
        if el.symbol in HENKE_FROM_CCTBX:
            rows = read_cctbx_henke(el.symbol, rows)
        energies = [float(r[0]) for r in rows]
        if any(b <= a for a, b in zip(energies, energies[1:])):
            fail("energies not increasing for " + el.symbol)
        if abs(energies[0] - 10.0) > 1e-6 or abs(energies[-1] - 30000.0) > 1e-6:
            fail("energy range of %s is %g-%g" % (el.symbol, energies[0], energies[-1]))
        if el.symbol != "Mo" and not 501 <= len(rows) <= 516:
            fail("%s has %d rows" % (el.symbol, len(rows)))
        lists.append((el.symbol, el.number, rows))
    return lists


def interpolate(rows, z, energy):
    for lo, hi in zip(rows, rows[1:]):
        if float(hi[0]) >= energy:
            t = (energy - float(lo[0])) / (float(hi[0]) - float(lo[0]))
            f1 = float(lo[1]) + t * (float(hi[1]) - float(lo[1]))
            f2 = float(lo[2]) + t * (float(hi[2]) - float(lo[2]))
            return f1 - z, f2
    return None


# ---------------------------------------------------------------- checks
def check(rows_ff, rows_rad, rows_n, atoms, res):
    ff = {r[0]: r for r in rows_ff}
    want = {"H": (["0.413048", "0.294953", "0.187491", "0.080701", "0.023736"],
                  ["15.569946", "32.398468", "5.711404", "61.889874", "1.334118"], "0.000049"),
            "Fe3+": (["9.721638", "63.403847", "2.141347", "2.629274", "7.033846"],
                     ["4.869297", "0.000293", "4.867602", "13.539076", "0.33852"], "-61.930725")}
    for k, (a, b, c) in want.items():
        got = ff[k]
        if [float(x) for x in got[1]] != [float(x) for x in a] or \
           [float(x) for x in got[2]] != [float(x) for x in b] or float(got[3]) != float(c):
            fail("form factor %s differs from the reference row" % k)
    if ff["D"][1:] != ff["H"][1:]:
        fail("D does not repeat H")
    for k, want in FF_FROM_CCTBX.items():
        _, a, b, c = ff[k]
        for s in (0.0, 1.0, 2.0, 4.0, 6.0):
            f = float(c) + sum(float(x) * math.exp(-float(y) * s * s) for x, y in zip(a, b))
            if not (0.5 < f < want + 0.05) or (s == 0.0 and abs(f - want) > 0.05):
                fail("form factor %s gives %g electrons at s = %g" % (k, f, s))
    for label, a, b, c in rows_ff:
        if label in ("H", "D") or label in FF_ZERO:
            continue
        ref = read_cctbx_waaskirf(label)
        if [float(x) for x in a + b + [c]] != [float(x) for x in ref[0] + ref[1] + [ref[2]]]:
            fail("form factor %s differs from cctbx's row" % label)
    rad = dict(rows_rad)
    for k, v in KEPT_RADII.items():
        if rad[k] != v:
            fail("radius " + k)
    n = {r[0]: r[1:] for r in rows_n}
    for k, v in {"H": (-3.739, 0, 0.3326), "D": (6.671, 0, 0.000519), "B": (5.3, -0.213, 767),
                 "Gd": (6.5, -13.82, 49700)}.items():
        if any(abs(a - b) > 1e-9 for a, b in zip(n[k], v)):
            fail("neutron row %s is %s" % (k, n[k]))
    masses = {a[1]: a[3] for a in atoms}
    for k, v in KEPT_MASSES.items():
        if masses[k] != v:
            fail("mass of " + k)
    fe = [r for r in res if r[0] == "Fe"][0]
    fp, fs = interpolate(fe[2], fe[1], 8047.98)
    if abs(fp + 1.1436) > 1e-3 or abs(fs - 3.2089) > 1e-3:
        fail("Fe at 8047.98 eV gives %g %g" % (fp, fs))
    check_second_source(res)


def check_second_source(res):
    """Each list against cctbx's Henke table: at the tube lines, and at the
    list's rows from 5 keV up that lie more than 2 % from an edge (edges
    are pairs of rows less than 1 eV apart; cctbx's grids differ there)."""
    for sym, z, rows in res:
        table = henke.table(sym)
        tolerance = SECOND_SOURCE_EXCEPTIONS.get(sym, SECOND_SOURCE_TOLERANCE)
        energies = [float(r[0]) for r in rows]
        edges = [a for a, b in zip(energies, energies[1:]) if b - a < 1.0 and a > 1000.0]
        points = [HC_EV_ANGSTROM / float(wl) for _, wl in TUBES]
        points += [e for e in energies if e >= 5000.0 and all(abs(e - x) > 0.02 * x for x in edges)]
        for e in points:
            fp, fs = interpolate(rows, z, e)
            v = table.at_ev(e)
            if abs(v.fp() - fp) > tolerance or abs(v.fdp() - fs) > tolerance:
                fail("%s at %g eV: f' %g f'' %g, cctbx's Henke table %g %g"
                     % (sym, e, fp, fs, v.fp(), v.fdp()))


# ---------------------------------------------------------------- output
def cstr(s):
    return '"%s"' % s


def write_element_data(atoms, ffs, radii, neutrons):
    out = ["// Generated by scripts/generate/element_tables.py from the data files of",
           "// Debian's python3-periodictable, python3-gemmi, python3-pymatgen and",
           "// python3-cctbx; do not edit by hand.",
           HEADER, "namespace Kestrix {", ""]
    out.append("const AtomInfo gAtomInfoTable[] = {")
    for z, sym, name, mass in atoms:
        out.append("    {%d, %s, %s, %s}," % (z, cstr(sym), cstr(name), num(mass)))
    out += ["    {0, nullptr, nullptr, 0.0f},", "};", ""]

    out.append("// Waasmaier & Kirfel (1995): label, a1..a5, b1..b5, c.")
    out.append("const FormFactor5 gFormFactor5Table[] = {")
    for label, a, b, c in ffs:
        out.append("    {%s, {%s}, {%s}, %s}," % (cstr(label), ", ".join(lit(x) for x in a),
                                                 ", ".join(lit(x) for x in b), lit(c)))
    out += ["    {nullptr, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},",
            "};", ""]

    out.append("const AtomRadius gAtomRadiusTable[] = {")
    for label, r in radii:
        out.append("    {%s, %s}," % (cstr(label), num(r, 3)))
    out += ["    {nullptr, 0.0f},", "};", ""]

    out.append("const TubeWavelength gTubeWavelengthTable[] = {")
    for name, wl in TUBES:
        out.append("    {%s, %s}," % (cstr(name), lit(wl)))
    out += ["    {nullptr, 0.0f},", "};", ""]

    out.append("// Sears (1992): label, real and imaginary bound coherent length (fm),")
    out.append("// absorption cross section (barn).")
    out.append("const NeutronScatteringLength gNeutronScatteringLengthTable[] = {")
    for label, re_, im, ab in neutrons:
        out.append("    {%s, %s, %s, %s}," % (cstr(label), num(re_), num(im), num(ab)))
    out += ["    {nullptr, 0.0f, 0.0f, 0.0f},", "};", "", "} // namespace Kestrix", ""]
    return "\n".join(out)


def write_resonant_data(res):
    out = ["// Generated by scripts/generate/element_tables.py from the Henke, Gullikson",
           "// & Davis (1993) tables in Debian's python3-periodictable,",
           "// python3-xrayutilities and python3-cctbx; do not edit by hand.",
           "// Each list: energy (eV), f1, f2 (electrons), ..., then an end row of zeros.",
           HEADER, "namespace Kestrix {", "", "namespace {", ""]
    for sym, _, rows in res:
        out.append("const ResonantTerm kResonant%s[] = {" % sym)
        line = []
        for e, f1, f2 in rows:
            line.append("{%s, %s, %s}" % (lit(e), lit(f1), lit(f2)))
            if len(line) == 4:
                out.append("    " + ", ".join(line) + ",")
                line = []
        if line:
            out.append("    " + ", ".join(line) + ",")
        out += ["    {0.0f, 0.0f, 0.0f},", "};", ""]
    out += ["} // namespace", "", "const ResonantTable gResonantTable[] = {"]
    for sym, _, _ in res:
        out.append("    {%s, kResonant%s}," % (cstr(sym), sym))
    out += ["    {nullptr, nullptr},", "};", "", "} // namespace Kestrix", ""]
    return "\n".join(out)


def main():
    atoms = atom_rows()
    ffs = formfactor_rows()
    radii = radius_rows()
    neutrons = neutron_rows()
    res = resonant_lists()
    check(ffs, radii, neutrons, atoms, res)
    dest = os.path.join(ROOT, "tables", "elements")
    with open(os.path.join(dest, "ElementData.cpp"), "w") as f:
        f.write(write_element_data(atoms, ffs, radii, neutrons))
    with open(os.path.join(dest, "ResonantData.cpp"), "w") as f:
        f.write(write_resonant_data(res))
    print("atoms %d, form factors %d, radii %d, tubes %d, neutrons %d, resonant lists %d"
          % (len(atoms), len(ffs), len(radii), len(TUBES), len(neutrons), len(res)))


if __name__ == "__main__":
    main()
