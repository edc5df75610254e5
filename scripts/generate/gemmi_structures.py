"""Small structures for python3-gemmi, shared by the generators of this folder.

gemmi sums a site over all symmetry operations, so a site whose copies
coincide (an atom on a special position) would be counted several times: the
structure factors are taken over the structure expanded to the distinct sites
of its unit cell instead.
"""
import math

import gemmi


def small_structure(cell, hm, sites):
    """The structure of cell (a, b, c, alpha, beta, gamma) in the space group
    hm (as gemmi reads it) with sites (label, element, (x, y, z), Biso), each
    of occupancy 1."""
    small = gemmi.SmallStructure()
    small.cell = gemmi.UnitCell(*cell)
    small.spacegroup_hm = hm
    small.setup_cell_images()
    for label, element, xyz, biso in sites:
        site = gemmi.SmallStructure.Site()
        site.label = label
        site.type_symbol = element
        site.element = gemmi.Element(element)
        site.fract = gemmi.Fractional(*xyz)
        site.occ = 1.0
        site.u_iso = biso / (8.0 * math.pi ** 2)
        small.add_site(site)
    return small


def distinct_cell_sites(small):
    """The same structure in P 1, holding each distinct site of the unit cell
    once (get_all_unit_cell_sites merges coinciding copies)."""
    p1 = gemmi.SmallStructure()
    p1.cell = small.cell
    p1.spacegroup_hm = "P 1"
    p1.setup_cell_images()
    for site in small.get_all_unit_cell_sites():
        p1.add_site(site)
    return p1
