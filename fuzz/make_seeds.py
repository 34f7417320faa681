#!/usr/bin/env python3
"""Writes the fuzz targets' seeds into fuzz/seeds/<target>/: the edge cases the
unit tests name, in the input layout each target's comment describes.

Run it again after changing a layout; the seeds are kept in the repository.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def cp932(text):
    return text.encode('cp932')


def word(value):
    return struct.pack('<I', value & 0xFFFFFFFF)


def text(data):
    assert len(data) < 256
    return bytes([len(data)]) + data


# ---- registry_value: flags, type, [reported size], [class id], data ----
SIZE_FAILS, DATA_FAILS, OWN_SIZE, PROG_ID, KEY, VALUE, OWN_CLASS = 1, 2, 4, 8, 16, 32, 64
REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD = 1, 2, 3, 4
INSTALLED = b'C:\\WINDOWS\\system32\\quesvel.dll'


def registry_value(flags, type_, data, size=None, class_id=None):
    seed = bytes([flags | (OWN_SIZE if size is not None else 0) | (OWN_CLASS if class_id is not None else 0)])
    seed += word(type_)
    if size is not None:
        seed += word(size)
    if class_id is not None:
        seed += text(class_id)
    return seed + data


REGISTERED = PROG_ID | KEY | VALUE
REGISTRY_VALUE = {
    'prog_id_not_registered': registry_value(KEY | VALUE, REG_SZ, INSTALLED + b'\0'),
    'without_class_key': registry_value(PROG_ID, REG_SZ, INSTALLED + b'\0'),
    'no_default_value': registry_value(PROG_ID | KEY, REG_SZ, b''),
    'empty_string': registry_value(REGISTERED, REG_SZ, b'\0'),
    'empty_data': registry_value(REGISTERED, REG_SZ, b''),
    'string': registry_value(REGISTERED, REG_SZ, INSTALLED + b'\0'),
    'shift_jis_path': registry_value(REGISTERED, REG_SZ, cp932('C:\\表\\quesvel.dll') + b'\0'),
    'expand_string': registry_value(REGISTERED, REG_EXPAND_SZ, b'%SystemRoot%\\quesvel.dll\0'),
    'dword': registry_value(REGISTERED, REG_DWORD, b'\x01\0\0\0'),
    'binary_without_data': registry_value(REGISTERED, REG_BINARY, b''),
    'binary_with_data': registry_value(REGISTERED, REG_BINARY, b'C:\\a.dll'),
    'bytes_after_the_first_nul': registry_value(REGISTERED, REG_SZ, b'C:\\a.dll\0C:\\b.dll\0'),
    'data_without_nul': registry_value(REGISTERED, REG_SZ, b'C:\\a.dll'),
    'odd_length': registry_value(REGISTERED, REG_SZ, b'C:\\a.dl'),
    'size_query_fails': registry_value(REGISTERED | SIZE_FAILS, REG_DWORD, b'\0\0\0\0'),
    'size_reports_zero': registry_value(REGISTERED, REG_SZ, INSTALLED + b'\0', size=0),
    'size_smaller_than_data': registry_value(REGISTERED, REG_SZ, INSTALLED + b'\0', size=4),
    'size_larger_than_data': registry_value(REGISTERED, REG_SZ, INSTALLED + b'\0', size=4096),
    'huge_size': registry_value(REGISTERED, REG_SZ, INSTALLED + b'\0', size=0xFFFFFFFF),
    'second_query_fails': registry_value(REGISTERED | DATA_FAILS, REG_SZ, INSTALLED + b'\0'),
    'odd_class_id': registry_value(REGISTERED, REG_SZ, INSTALLED + b'\0', class_id=b'{}\\x'),
}

# ---- path: code page, cut, bytes ----
CP932, SINGLE_BYTE, ANY_LEAD_BYTES = 0, 1, 2


def path(directory, name=b'', code_page=CP932, lead_bits=b''):
    return bytes([code_page]) + lead_bits + bytes([len(directory)]) + directory + name


PATH = {
    'system32': path(cp932('C:\\WINDOWS\\system32\\'), b'quesvel.dll'),
    'shift_jis_folder': path(cp932('C:\\ソフト\\'), b'quesvel.dll'),
    'folder_ending_in_5c': path(cp932('C:\\表'), b'quesvel.dll'),
    'small_ya_before_backslash': path(cp932('C:\\ャ\\'), b'quesvel.dll'),
    'name_ending_in_5c': path(cp932('C:\\setup\\'), cp932('表')),
    'drive_root': path(b'C:\\', b'quesvel.dll'),
    'rooted': path(b'\\', b'quesvel.dll'),
    'unc_share': path(b'\\\\server\\share\\', b'quesvel.dll'),
    'drive_relative': path(b'C:', b'quesvel.dll'),
    'bare_name': path(b'', b'quesvel.dll'),
    'environment_reference': path(b'%SystemRoot%\\System32', b'\\quesvel.dll'),
    'trailing_backslash': path(b'C:\\setup\\'),
    'empty': path(b''),
    'lone_lead_byte_at_the_end': path(b'C:\\\x83'),
    'single_byte_5c': path(cp932('C:\\ソ'), code_page=SINGLE_BYTE),
    'other_lead_bytes': path(cp932('C:\\表\\'), b'quesvel.dll', ANY_LEAD_BYTES, b'\xff' * 16),
}

# ---- procedures ----
SINGLE, SYSTEM_DIR_EXISTS, CURRENT_DIR_EXISTS, OUTSIDE_CODE_PAGE = 1, 2, 4, 8
DIRS = {'C:\\setup': 0, 'C:\\WINDOWS\\system32': 1, 'C:\\': 2, '': 3, '\\\\server\\share': 4, 'C:\\表': 5,
        'C:\\ソフト': 6, 'D:\\dist\\': 7, 'setup': 8}
R_PROG_ID, R_KEY, R_VALUE, R_SIZE_FAILS, R_DATA_FAILS, R_OWN_SIZE, R_TAIL, R_OWN_CLASS = 1, 2, 4, 8, 16, 32, 64, 128
V_INSTALLED, V_LOCAL, V_BARE, V_DOT, V_DRIVE_RELATIVE, V_EMPTY, V_ENVIRONMENT, V_LOCAL_UPPER = range(8)
V_DOTDOT, V_DOUBLED, V_DIRECTORY, V_WILDCARD, V_ROOTED, V_SHIFT_JIS, V_UNC, V_TEXT = range(8, 16)
# An export: what it does, its side effect, its result.
MISSING, RETURNS, FAULTS = 0, 1, 2
NO_EFFECT, REGISTERS, UNREGISTERS, ERASES_ITSELF, ERASES_LOCAL, HOLDS_ITSELF, REGISTERS_LOCAL, REGISTERS_BARE = range(8)
S_OK, S_FALSE, E_FAIL = 0, 1, 2
STATE, INSTALL, UNINSTALL = 0, 1, 2
NONE, PLAIN_FILE, DLL = 0, 1, 2
HELD_OPEN = 4


def export(kind=RETURNS, effect=NO_EFFECT, result=S_OK, code=0xC0000005, address=0x10001000):
    seed = bytes([kind | effect << 2 | result << 5])
    if kind == FAULTS:
        seed += word(code) + word(address)
    return seed


def dll(register=export(effect=REGISTERS), unregister=export(effect=UNREGISTERS), load_fails=False):
    return bytes([DLL]), bytes([1 if load_fails else 0]) + register + unregister


def place(kind=NONE, extra=0, module=None):
    if module is not None:
        head, body = module
        return bytes([head[0] | extra]) + body
    return bytes([kind | extra])


def machine(procedures, cwd='C:\\setup', system='C:\\WINDOWS\\system32', flags=SYSTEM_DIR_EXISTS | CURRENT_DIR_EXISTS,
            registry=0, type_=1, value=V_INSTALLED, tail=None, local=place(), installed=place(),
            registered=place(), other=place()):
    seed = bytes([flags, DIRS[cwd], DIRS[system], registry | (R_TAIL if tail is not None else 0), type_, value])
    if tail is not None:
        seed += text(tail)
    return seed + local + installed + registered + other + bytes(procedures)


REG = R_PROG_ID | R_KEY | R_VALUE
LOCAL_DLL = place(module=dll())
PROCEDURES = {
    'round_trip': machine([STATE, INSTALL, STATE, UNINSTALL, STATE], local=LOCAL_DLL),
    'uninstall_well_behaved': machine([UNINSTALL, STATE], registry=REG, tail=b'', local=LOCAL_DLL,
                                      installed=place(module=dll())),
    'registered_file_gone_local_copy_serves': machine([STATE, UNINSTALL], registry=REG, tail=b'', local=LOCAL_DLL),
    'both_gone': machine([UNINSTALL, STATE], registry=REG, tail=b''),
    'empty_value_local_copy_serves': machine([STATE, UNINSTALL], registry=REG, value=V_EMPTY, local=LOCAL_DLL),
    'unregistration_fails': machine([UNINSTALL], registry=REG,
                                    installed=place(module=dll(unregister=export(result=E_FAIL)))),
    'deletion_fails': machine([UNINSTALL], registry=REG, installed=place(extra=HELD_OPEN, module=dll())),
    'unregistration_removes_its_own_file': machine(
        [UNINSTALL], registry=REG, installed=place(module=dll(unregister=export(effect=ERASES_ITSELF)))),
    'bare_name_is_the_local_copy': machine([STATE, UNINSTALL], registry=REG, value=V_BARE, local=LOCAL_DLL),
    'local_copy_in_other_letters': machine([UNINSTALL], registry=REG, value=V_LOCAL_UPPER, local=LOCAL_DLL),
    'local_copy_through_dot_dot': machine([UNINSTALL], registry=REG, value=V_DOTDOT, local=LOCAL_DLL),
    'environment_reference': machine([STATE, UNINSTALL], registry=REG, type_=2, value=V_ENVIRONMENT,
                                     local=LOCAL_DLL, installed=place(module=dll())),
    'registered_path_is_a_directory': machine([STATE, UNINSTALL], registry=REG, value=V_DIRECTORY, local=LOCAL_DLL),
    'dword_value': machine([STATE, UNINSTALL], registry=REG, type_=4, local=LOCAL_DLL),
    'bare_name_beside_a_system_directory_copy': machine(
        [UNINSTALL], registry=REG, value=V_BARE, local=LOCAL_DLL, installed=place(module=dll())),
    'empty_current_directory': machine([INSTALL, UNINSTALL], cwd='', registry=REG, installed=place(module=dll())),
    'empty_system_directory': machine([INSTALL], system='', local=LOCAL_DLL),
    'from_drive_root': machine([INSTALL, UNINSTALL], cwd='C:\\', local=LOCAL_DLL),
    'from_folder_ending_in_5c': machine([INSTALL, STATE, UNINSTALL], cwd='C:\\表', local=LOCAL_DLL),
    'single_byte_code_page': machine([INSTALL, STATE, UNINSTALL], cwd='C:\\ソフト',
                                     flags=SINGLE | SYSTEM_DIR_EXISTS | CURRENT_DIR_EXISTS, local=LOCAL_DLL),
    'from_a_share': machine([INSTALL, UNINSTALL], cwd='\\\\server\\share', local=LOCAL_DLL),
    'run_from_the_system_directory': machine([INSTALL, STATE, UNINSTALL], cwd='C:\\WINDOWS\\system32',
                                             local=LOCAL_DLL),
    'source_missing': machine([INSTALL]),
    'copy_fails': machine([INSTALL], local=LOCAL_DLL, installed=place(extra=HELD_OPEN)),
    'not_a_dll': machine([INSTALL], local=place(PLAIN_FILE)),
    'load_refused': machine([INSTALL], local=place(module=dll(load_fails=True))),
    'register_export_missing': machine([INSTALL], local=place(module=dll(register=export(MISSING)))),
    'register_fails': machine([INSTALL], local=place(module=dll(register=export(result=E_FAIL)))),
    's_false_is_success': machine([INSTALL], local=place(module=dll(register=export(result=S_FALSE)))),
    'register_faults': machine([INSTALL], local=place(module=dll(register=export(FAULTS)))),
    'unregister_faults': machine([UNINSTALL], registry=REG, installed=place(module=dll(unregister=export(FAULTS)))),
    'size_query_fails': machine([STATE, UNINSTALL], registry=REG | R_SIZE_FAILS, local=LOCAL_DLL),
    'registered_path_outside_the_code_page': machine(
        [STATE, UNINSTALL], flags=SYSTEM_DIR_EXISTS | CURRENT_DIR_EXISTS | OUTSIDE_CODE_PAGE, registry=REG,
        tail=b'', local=LOCAL_DLL, installed=place(module=dll())),
    'dll_registers_the_local_copy': machine(
        [INSTALL, UNINSTALL, STATE], local=place(module=dll(register=export(effect=REGISTERS_LOCAL)))),
}



def version_resource(rva, version):
    """The .rsrc section of tests/native/program_image.cpp: directories for
    type 16, name 1 and language 0x411, the data entry, then a VS_VERSIONINFO
    with its VS_FIXEDFILEINFO (product version 99.99.99.99)."""
    section = bytearray(0x200)
    for at, id_, target in ((0x00, 16, 0x80000018), (0x18, 1, 0x80000030), (0x30, 0x411, 0x48)):
        section[at + 14:at + 16] = struct.pack('<H', 1)
        section[at + 16:at + 24] = struct.pack('<II', id_, target)
    info, size = 0x58, 40 + 52
    section[0x48:0x50] = struct.pack('<II', rva + info, size)
    section[info:info + 6] = struct.pack('<HHH', size, 52, 0)
    section[info + 6:info + 38] = 'VS_VERSION_INFO\0'.encode('utf-16-le')
    a, b, c, d = version
    section[info + 40:info + 64] = struct.pack('<IIIIII', 0xFEEF04BD, 0x00010000, a << 16 | b, c << 16 | d,
                                               0x00630063, 0x00630063)
    return bytes(section)


def program_image(machine=0x014C, dll=True, pe32_plus=False, imports=(), version=None, delay_imports=(),
                  delay_by_address=False):
    """The smallest PE image that says what a seed needs, laid out as
    tests/native/program_image.cpp lays it: headers, then one section at file
    offset 0x200 and address 0x1000 holding the import descriptors and names
    (and after them the delay-load descriptors and their names), and with a
    version a second section holding the version resource."""
    pe, raw, rva = 0x40, 0x200, 0x1000
    image_base = 0x10000000
    optional_size = 240 if pe32_plus else 224
    optional = pe + 24
    sections = optional + optional_size
    descriptors = (len(imports) + 1) * 20
    names = b''.join(name.encode('ascii') + b'\0' for name in imports)
    delay_descriptors = descriptors + len(names) + 8
    delay_table = (len(delay_imports) + 1) * 32 if delay_imports else 0
    delay_names = b''.join(name.encode('ascii') + b'\0' for name in delay_imports)
    raw_size = (delay_descriptors + delay_table + len(delay_names) + 0x1FF) & ~0x1FF
    resource_rva = rva + ((raw_size + 0xFFF) & ~0xFFF)
    resources = version_resource(resource_rva, version) if version else b''
    image = bytearray(raw + raw_size) + resources
    image[0:2] = b'MZ'
    image[0x3C:0x40] = struct.pack('<I', pe)
    image[pe:pe + 4] = b'PE\0\0'
    image[pe + 4:pe + 24] = struct.pack('<HHIIIHH', machine, 2 if version else 1, 0, 0, 0, optional_size,
                                        0x0002 | (0x2000 if dll else 0))
    image[optional:optional + 2] = struct.pack('<H', 0x20B if pe32_plus else 0x10B)
    directories = optional + (112 if pe32_plus else 96)
    image[directories - 4:directories] = struct.pack('<I', 16)
    if imports:
        image[directories + 8:directories + 16] = struct.pack('<II', rva, descriptors)
    image[sections:sections + 24] = b'.idata\0\0' + struct.pack('<IIII', raw_size, rva, raw_size, raw)
    if version:
        image[directories + 16:directories + 24] = struct.pack('<II', resource_rva, len(resources))
        image[sections + 40:sections + 64] = b'.rsrc\0\0\0' + struct.pack('<IIII', len(resources), resource_rva,
                                                                         len(resources), raw + raw_size)
    empty_table = rva + descriptors + len(names)
    offset = rva + descriptors
    for i, name in enumerate(imports):
        image[raw + 20 * i:raw + 20 * i + 20] = struct.pack('<IIIII', empty_table, 0, 0, offset, empty_table)
        offset += len(name) + 1
    image[raw + descriptors:raw + descriptors + len(names)] = names
    if delay_imports:
        image[directories + 8 * 13:directories + 8 * 14] = struct.pack('<II', rva + delay_descriptors, delay_table)
        if delay_by_address:
            at = optional + (24 if pe32_plus else 28)
            image[at:at + 4] = struct.pack('<I', image_base)
        offset = rva + delay_descriptors + delay_table
        for i, name in enumerate(delay_imports):
            at = raw + delay_descriptors + 32 * i
            image[at:at + 8] = struct.pack('<II', 0 if delay_by_address else 1,
                                           offset + (image_base if delay_by_address else 0))
            offset += len(name) + 1
        start = raw + delay_descriptors + delay_table
        image[start:start + len(delay_names)] = delay_names
    return bytes(image)


def patched(image, at, data):
    return image[:at] + data + image[at + len(data):]


VERSIONED = program_image(imports=('KERNEL32.dll',), version=(2, 1, 0, 5))
# Where program_image puts the VS_VERSIONINFO (0x58 into the resource section, after 0x200 + 0x200).
VERSION_INFO = 0x400 + 0x58


PROGRAM_FILE = {
    'empty': b'',
    'text': b'quesvel\r\n',
    'mz_only': b'MZ',
    'x86_dll': program_image(imports=('KERNEL32.dll', 'ADVAPI32.dll')),
    'x64_dll': program_image(machine=0x8664, pe32_plus=True, imports=('KERNEL32.dll',)),
    'arm64_dll': program_image(machine=0xAA64, pe32_plus=True),
    'x86_program': program_image(dll=False, imports=('USER32.dll',)),
    'dependency_chain': program_image(imports=('torvlink.dll', 'torvmark.dll')),
    'api_set': program_image(imports=('api-ms-win-crt-runtime-l1-1-0.dll',)),
    'pe_offset_past_the_end': b'MZ' + b'\0' * 58 + struct.pack('<I', 0x7FFFFFF0),
    'version': VERSIONED,
    'x64_version': program_image(machine=0x8664, pe32_plus=True, version=(10, 0, 19041, 1)),
    'version_wrong_signature': patched(VERSIONED, VERSION_INFO + 40, b'\xBE'),
    'version_length_too_short': patched(VERSIONED, VERSION_INFO, struct.pack('<H', 40)),
    'version_directory_loops': patched(VERSIONED, 0x400 + 0x18 + 20, struct.pack('<I', 0x80000000)),
    'version_cut_short': VERSIONED[:VERSION_INFO + 48],
    'delay_loaded': program_image(imports=('KERNEL32.dll',), delay_imports=('torvmark.dll', 'USER32.dll')),
    'delay_loaded_by_address': program_image(machine=0x8664, pe32_plus=True, delay_imports=('torvmark.dll',),
                                             delay_by_address=True),
}


def write(target, seeds):
    directory = os.path.join(HERE, 'seeds', target)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    for name, data in seeds.items():
        with open(os.path.join(directory, name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    write('registry_value', REGISTRY_VALUE)
    write('path', PATH)
    write('procedures', PROCEDURES)
    write('program_file', PROGRAM_FILE)
