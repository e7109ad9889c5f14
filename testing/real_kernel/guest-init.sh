#!/bin/sh
# The guest's /init: loads the SAS controller stack, runs every line of /commands as
# "NAME COMMAND" in /work, and sends /results (each command's .out, .err and .status) and
# /export (files the commands leave there) back over the second serial port, base64-encoded
# between markers so that the line discipline cannot alter a byte.
/bin/busybox mkdir -p /bin /sbin /usr/bin /usr/sbin /proc /sys /dev /tmp /work /results /export
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
echo "guest: init at $(cut -d' ' -f1 /proc/uptime) s"

release=$(uname -r)
mkdir -p "/lib/modules/$release"
mv /modules/*.ko "/lib/modules/$release/"
depmod
for module in $(cat /modules/load); do
    insmod "/lib/modules/$release/$module.ko" || echo "guest: insmod $module failed"
done
echo "guest: modules loaded at $(cut -d' ' -f1 /proc/uptime) s"

export PATH=/opt/bin:/bin:/sbin:/usr/bin:/usr/sbin HOME=/work
cd /work
while IFS= read -r line; do
    case "$line" in '' | '#'*) continue ;; esac
    name=${line%% *}
    sh -c "${line#* }" </dev/null >"/results/$name.out" 2>"/results/$name.err"
    echo $? >"/results/$name.status"
done </commands
echo "guest: commands done at $(cut -d' ' -f1 /proc/uptime) s"

stty -F /dev/ttyS1 raw -echo 2>/dev/null
{
    echo "=== results begin"
    tar c -C / results export | base64
    echo "=== results end"
} >/dev/ttyS1
poweroff -f
