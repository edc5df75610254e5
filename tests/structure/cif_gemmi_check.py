#!/usr/bin/python3
"""Reads CIF files written by Crystal::WriteCIF back with gemmi (Debian's
python3-gemmi, seen by /usr/bin/python3) and compares them with what the
writing test expected. Run by the tests; the argument is a manifest:

    cif <path>                   starts the checks of one file
    block <code>                 the data block's name
    cell a b c alpha beta gamma  A and degrees, to 1e-4
    ops <n>                      the operation count of the group
    site x y z                   one atom of our own expansion of the sites
                                 into the unit cell (all of them, to 1e-5)
    atom label type x y z occ b  one row of the atom-site loop, in order
    nsf <path>                   lines "h k l re im" of our neutron structure
                                 factors, matched to 1e-4 of the largest
    end                          runs the checks of the file

gemmi 0.5.7's read_small_structure takes the space group from the H-M name
and ignores the operations loop, so the group is also built from the loop
(gemmi.Op of each line, gemmi.GroupOps, find_spacegroup_by_ops) and must be
the group of the name, of the Hall symbol and of the IT number. In every
file with a named group and no shells, _chemical_formula_sum must be the
formula of gemmi's own expansion of the sites into the cell.

Prints one line per file that differs and the counts at the end; exits 1
when a file differs or none was checked.
"""
import math
import sys

import gemmi

COORD_TOL = 1e-5
CELL_TOL = 1e-4


def periodic_distance(a, b):
    return max(abs(d - round(d)) for d in (a[i] - b[i] for i in range(3)))


def wrapped(xyz):
    return [v - math.floor(v) for v in xyz]


def distinct(points, tol):
    kept = []
    for p in points:
        if all(periodic_distance(p, q) > tol for q in kept):
            kept.append(p)
    return kept


def same_points(ours, theirs, tol):
    """None when every point of each list has a partner in the other (one
    to one), else the first point without one."""
    left = list(theirs)
    for p in ours:
        match = next((i for i, q in enumerate(left) if periodic_distance(p, q) <= tol), None)
        if match is None:
            return "%d atoms against %d, none at %s" % (len(theirs), len(ours), p)
        left.pop(match)
    if left:
        return "%d atoms against %d, one more at %s" % (len(theirs), len(ours), left[0])
    return None


def formula_count(n):
    if abs(n - 1) < 5e-5:
        return ""
    return ("%.4f" % n).rstrip("0").rstrip(".")


def expected_formula(small):
    """The formula sum of gemmi's cell content per formula unit, Z being the
    greatest common divisor of the numbers of copies of the sites in the
    cell; Hill order."""
    cell = {}
    copies = {}
    for s in small.get_all_unit_cell_sites():
        if s.occ > 0:
            cell[s.element.name] = cell.get(s.element.name, 0.0) + s.occ
            copies[s.label] = copies.get(s.label, 0) + 1
    cell = {k: v for k, v in cell.items() if v >= 5e-5}
    if not cell:
        return "?"
    z = 0
    for n in copies.values():
        z = math.gcd(z, n)
    cell = {k: v / z for k, v in cell.items()}
    if "C" in cell:
        order = ["C"] + (["H"] if "H" in cell else []) + sorted(k for k in cell if k not in ("C", "H"))
    else:
        order = sorted(cell)
    return " ".join(k + formula_count(cell[k]) for k in order)


def op_set(ops):
    return sorted(op.wrap().triplet() for op in ops)


def value(block, tag):
    v = block.find_value(tag)
    return None if v is None else gemmi.cif.as_string(v)


def check(case):
    path = case["cif"]
    doc = gemmi.cif.read_file(path)
    if len(doc) != 1:
        return "%d data blocks" % len(doc)
    block = doc[0]
    if "block" in case and block.name != case["block"]:
        return "block %r, expected %r" % (block.name, case["block"])

    small = gemmi.read_small_structure(path)
    if "cell" in case:
        got = small.cell.parameters
        for i, (g, e) in enumerate(zip(got, case["cell"])):
            if abs(g - e) > CELL_TOL:
                return "cell parameter %d is %.6f, expected %.6f" % (i, g, e)
        volume = float(value(block, "_cell_volume"))
        if abs(volume - small.cell.volume) > 1e-3 + 1e-6 * small.cell.volume:
            return "volume %.4f, the cell gives %.4f" % (volume, small.cell.volume)

    texts = [gemmi.cif.as_string(t) for t in block.find_values("_space_group_symop_operation_xyz")]
    ops = [gemmi.Op(t) for t in texts]
    if "ops" in case and len(ops) != case["ops"]:
        return "%d operations, expected %d" % (len(ops), case["ops"])
    if len(set(op_set(ops))) != len(ops):
        return "repeated operations"
    if ops and ops[0].triplet() != "x,y,z":
        return "the first operation is %s" % ops[0].triplet()

    # "?" (unknown) reads as an empty text.
    hm = value(block, "_space_group_name_H-M_alt") or None
    hall = value(block, "_space_group_name_Hall")
    number = value(block, "_space_group_IT_number") or None
    if hm is None and number is not None:
        return "an IT number (%s) without a name" % number
    by_ops = gemmi.find_spacegroup_by_ops(gemmi.GroupOps(ops))
    if hm is not None:
        by_name = gemmi.find_spacegroup_by_name(hm)
        if by_name is None:
            return "gemmi does not know the name %r" % hm
        # Some settings share their operations (C c c a:1 and C c c b:1):
        # the group found by the operations must have the name's operations.
        if by_ops is None or op_set(by_ops.operations()) != op_set(by_name.operations()):
            return "the operations give %s, the name %r gives %s" % (
                by_ops.xhm() if by_ops else None, hm, by_name.xhm())
        if op_set(by_name.operations()) != op_set(ops):
            return "the operations of %r differ from the loop" % hm
        if number is None or int(number) != by_name.number:
            return "IT number %s for %s (number %d)" % (number, hm, by_name.number)
    if hall is None or op_set(gemmi.symops_from_hall(hall)) != op_set(ops):
        return "the Hall symbol %r does not give the operations of the loop" % hall

    if "sites" in case:
        # Our loop, applied by gemmi, and gemmi's own expansion by the name.
        from_loop = distinct([wrapped(op.apply_to_xyz(list(s.fract.tolist())))
                              for s in small.sites for op in ops], COORD_TOL)
        why = same_points(case["sites"], from_loop, COORD_TOL)
        if why:
            return "expansion by the loop: " + why
        if hm is not None:
            by_name_sites = [wrapped(s.fract.tolist()) for s in small.get_all_unit_cell_sites()]
            why = same_points(case["sites"], by_name_sites, COORD_TOL)
            if why:
                return "expansion by the name: " + why

    # Shells add atoms that are no sites; the other files' formulas follow
    # from gemmi's expansion of the sites.
    formula = value(block, "_chemical_formula_sum")
    if formula is None:
        return "no _chemical_formula_sum"
    with open(path) as f:
        has_shells = "not an atom site" in f.read()
    if not has_shells and hm is not None:
        want = expected_formula(small)
        if (formula or "?") != want:
            return "_chemical_formula_sum %r, the sites give %r" % (formula, want)

    if "atoms" in case:
        if len(small.sites) != len(case["atoms"]):
            return "%d atom sites, expected %d" % (len(small.sites), len(case["atoms"]))
        for site, (label, type_symbol, x, y, z, occ, b) in zip(small.sites, case["atoms"]):
            if site.label != label or site.type_symbol != type_symbol:
                return "site %s %s, expected %s %s" % (site.label, site.type_symbol, label, type_symbol)
            if periodic_distance(site.fract.tolist(), [x, y, z]) > COORD_TOL:
                return "site %s at %s, expected %s" % (label, site.fract.tolist(), [x, y, z])
            f = site.fract.tolist()
            if any(not (0.0 <= v < 1.0) for v in f):
                return "site %s at %s, outside [0, 1)" % (label, f)
            if abs(site.occ - occ) > 1e-6 or abs(site.u_iso * 8 * math.pi ** 2 - b) > 1e-4:
                return "site %s occupancy %g B %g, expected %g %g" % (
                    label, site.occ, site.u_iso * 8 * math.pi ** 2, occ, b)

    if "nsf" in case:
        # Each atom of the cell once: gemmi sums a site over all operations,
        # which counts an atom on a special position several times.
        p1 = gemmi.SmallStructure()
        p1.cell = small.cell
        p1.spacegroup_hm = "P 1"
        p1.setup_cell_images()
        for s in small.get_all_unit_cell_sites():
            p1.add_site(s)
        calc = gemmi.StructureFactorCalculatorN(p1.cell)
        largest = worst = 0.0
        count = 0
        with open(case["nsf"]) as f:
            for line in f:
                h, k, l, re, im = line.split()
                theirs = calc.calculate_sf_from_small_structure(p1, [int(h), int(k), int(l)])
                largest = max(largest, abs(theirs))
                worst = max(worst, abs(theirs - complex(float(re), float(im))))
                count += 1
        if count == 0:
            return "no structure factors to compare"
        if worst > 1e-4 * largest:
            return "structure factors differ by %.3g of the largest (%.4g)" % (worst / largest, largest)
    return None


def main(manifest):
    passed = failed = 0
    case = {}
    with open(manifest) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            key, rest = words[0], words[1:]
            if key == "cif":
                case = {"cif": rest[0]}
            elif key == "block":
                case["block"] = rest[0]
            elif key == "cell":
                case["cell"] = [float(v) for v in rest]
            elif key == "ops":
                case["ops"] = int(rest[0])
            elif key == "site":
                case.setdefault("sites", []).append([float(v) for v in rest])
            elif key == "atom":
                case.setdefault("atoms", []).append(
                    (rest[0], rest[1]) + tuple(float(v) for v in rest[2:]))
            elif key == "nsf":
                case["nsf"] = rest[0]
            elif key == "end":
                try:
                    why = check(case)
                except Exception as e:  # a reader's refusal is a failure too
                    why = "%s: %s" % (type(e).__name__, e)
                if why:
                    failed += 1
                    print("FAIL %s: %s" % (case["cif"], why))
                else:
                    passed += 1
    print("%d files agree, %d differ" % (passed, failed))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
