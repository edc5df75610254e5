#!/usr/bin/python3
"""Writes tests/data/diffraction/sf_<name>.txt: reference structure factors of a
few published, ordered crystal structures, computed with python3-gemmi, for the
structure-factor tests of the diffraction module.

Run by hand with Debian's python3:
    /usr/bin/python3 scripts/generate/structure_factor_reference.py

Every file holds the structure itself (cell, space-group symbol as the
crystal takes it, atoms with isotropic B) and, for every reflection (h k l),
h, k, l not all 0, with sin(theta)/lambda <= SMAX, the complex structure
factor for neutrons (Sears 1992 lengths, gemmi's Neutron92) and for X-rays
(gemmi's IT92 form factors, no resonant terms), in the convention
F = sum f T exp(+2 pi i h.x).

Atoms on special positions: gemmi sums a site over all symmetry operations,
so a site whose copies coincide would be counted several times. The
structure is therefore first expanded to the distinct sites of the unit cell
(get_all_unit_cell_sites, which merges coinciding copies) and the sums are
taken over that P1 list, so that each atom counts once.
"""
import os

import gemmi

from gemmi_structures import distinct_cell_sites, small_structure

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT_DIR = os.path.join(ROOT, "tests", "data", "diffraction")
SMAX = 0.6
XRAY_WAVELENGTH = 0.3  # below 0.4133 A: no resonant terms on either side

# name, symbol for the crystal, symbol for gemmi, cell, atoms (label, element,
# x, y, z, Biso), source.
STRUCTURES = [
    ("rutile", "P 42/m n m", "P 42/m n m",
     (4.5937, 4.5937, 2.9581, 90, 90, 90),
     [("Ti", "Ti", 0.0, 0.0, 0.0, 0.40),
      ("O", "O", 0.30478, 0.30478, 0.0, 0.55)],
     "TiO2 rutile, Abrahams & Bernstein, J. Chem. Phys. 55 (1971) 3206; "
     "centrosymmetric, all atoms on special positions"),
    ("quartz", "P 32 2 1", "P 32 2 1",
     (4.9160, 4.9160, 5.4054, 90, 90, 120),
     [("Si", "Si", 0.4697, 0.0, 2.0 / 3.0, 0.45),
      ("O", "O", 0.4135, 0.2669, 0.1191 + 2.0 / 3.0, 0.80)],
     "alpha-SiO2, Levien, Prewitt & Weidner, Am. Mineral. 65 (1980) 920; "
     "their origin moved by c*2/3 to that of the current International "
     "Tables setting (Si in 3a x,0,2/3; Si-O 1.605 and 1.614 A); "
     "non-centrosymmetric, O in a general position"),
    ("corundum", "R -3 c", "R -3 c:H",
     (4.7602, 4.7602, 12.9933, 90, 90, 120),
     [("Al", "Al", 0.0, 0.0, 0.35216, 0.30),
      ("O", "O", 0.30624, 0.0, 0.25, 0.35)],
     "alpha-Al2O3, Lewis, Schwarzenbach & Flack, Acta Cryst. A38 (1982) 733; "
     "rhombohedral centring in hexagonal axes, centrosymmetric, special "
     "positions"),
    # The same corundum on rhombohedral axes: a_r = (2a + b + c)/3,
    # b_r = (-a + b + c)/3, c_r = (-a - 2b + c)/3 of the hexagonal cell (same
    # origin), so x_r = (x + z, -x + y + z, -y + z); cell rounded as written.
    ("corundum_rhombohedral", "R -3 c:R", "R -3 c:R",
     (5.129483, 5.129483, 5.129483, 55.2915, 55.2915, 55.2915),
     [("Al", "Al", 0.35216, 0.35216, 0.35216, 0.30),
      ("O", "O", 0.55624, -0.05624, 0.25, 0.35)],
     "alpha-Al2O3 as above, on rhombohedral axes (a_r = sqrt(3a^2 + c^2)/3, "
     "sin(alpha/2) = 3a / (2 sqrt(3a^2 + c^2))): primitive, the three-fold "
     "axis along a + b + c"),
    ("silicon", "F d -3 m", "F d -3 m:1",
     (5.43102, 5.43102, 5.43102, 90, 90, 90),
     [("Si", "Si", 0.0, 0.0, 0.0, 0.46)],
     "Si (diamond type), a from Becker et al., Phys. Rev. Lett. 46 (1981) "
     "1540; origin choice 1: face-centred, inversion centre away from the "
     "origin"),
    ("sphalerite", "F -4 3 m", "F -4 3 m",
     (5.4093, 5.4093, 5.4093, 90, 90, 90),
     [("Zn", "Zn", 0.0, 0.0, 0.0, 0.60),
      ("S", "S", 0.25, 0.25, 0.25, 0.50)],
     "ZnS sphalerite, Skinner, Am. Mineral. 46 (1961) 1399; face-centred, "
     "non-centrosymmetric"),
]


def reflections(cell):
    uc = gemmi.UnitCell(*cell)
    lim = [int(2 * SMAX * v) + 1 for v in cell[:3]]
    out = []
    for h in range(-lim[0], lim[0] + 1):
        for k in range(-lim[1], lim[1] + 1):
            for l in range(-lim[2], lim[2] + 1):
                if (h, k, l) == (0, 0, 0):
                    continue
                s = 0.5 / uc.calculate_d([h, k, l])
                if s <= SMAX:
                    out.append((s, h, k, l))
    out.sort()
    return out


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    for name, symbol, gemmi_hm, cell, atoms, source in STRUCTURES:
        small = small_structure(cell, gemmi_hm, [(label, element, (x, y, z), biso)
                                                 for label, element, x, y, z, biso in atoms])
        p1 = distinct_cell_sites(small)
        calc_x = gemmi.StructureFactorCalculatorX(p1.cell)
        calc_n = gemmi.StructureFactorCalculatorN(p1.cell)
        counts = {}
        for site in p1.sites:
            counts[site.label] = counts.get(site.label, 0) + 1
        path = os.path.join(OUT_DIR, "sf_%s.txt" % name)
        with open(path, "w") as f:
            f.write("# Reference structure factors written by "
                    "scripts/generate/structure_factor_reference.py "
                    "(python3-gemmi %s)\n" % gemmi.__version__)
            f.write("# %s\n" % source)
            f.write("# atoms in the cell: %s\n" % ", ".join(
                "%s %d" % (k, counts[k]) for k in sorted(counts)))
            f.write("cell %.6f %.6f %.6f %.4f %.4f %.4f\n" % cell)
            f.write("spacegroup %s\n" % symbol)
            for label, element, x, y, z, biso in atoms:
                f.write("atom %s %s %.8f %.8f %.8f %.4f\n"
                        % (label, element, x, y, z, biso))
            f.write("xray_wavelength %.4f\n" % XRAY_WAVELENGTH)
            f.write("# h k l sin(theta)/lambda ReF_neutron ImF_neutron "
                    "ReF_xray ImF_xray\n")
            for s, h, k, l in reflections(cell):
                fn = calc_n.calculate_sf_from_small_structure(p1, [h, k, l])
                fx = calc_x.calculate_sf_from_small_structure(p1, [h, k, l])
                f.write("hkl %d %d %d %.6f %.6f %.6f %.6f %.6f\n"
                        % (h, k, l, s, fn.real, fn.imag, fx.real, fx.imag))
        print("wrote", path)


if __name__ == "__main__":
    main()
