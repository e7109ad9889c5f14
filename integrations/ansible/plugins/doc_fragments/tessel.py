# -*- coding: utf-8 -*-
# The options every module of the collection takes to run tessel.

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r"""
options:
  tessel:
    description:
      - Path of the tessel program. C(tessel-emu) with a lab in I(env) stands in for a machine.
    type: str
    default: tessel
  env:
    description:
      - Extra environment of the tessel runs, for example C(TESSEL_LAB) for C(tessel-emu).
    type: dict
    default: {}
"""
