#!/usr/bin/perl
# The kit's one rule for what an output may be (docs/simulator.md, "Files
# and streams"): never a file of the kit, of this checkout or of any other
# checkout of the project. Every entry calls it before anything is written:
# kit.sh's kit_begin for standard output and error, the runner for
# transcripts, the release for its output folder.
#
#   kitFiles.pl --entry NAME [--fd N WHAT]... [--name WHAT SHOWN PATH]...
#               [--folder WHAT SHOWN PATH]
#
#   --fd N       the file open on descriptor N of this process (inherited
#                from the caller: a caller's /dev/fd/N is this one's too)
#   --name       a file an output would write: the file it reaches (through
#                /proc, links, ..), or, when there is none yet, the folder
#                it would be made in
#   --folder     a release's output folder: not the checkout, nor in it
#                unless git ignores it (this checkout's dist/ is the
#                release's own); never in a place of the kit
#
# Judged by what the file is: its device and inode (a hard link outside the
# checkout is the kit's file still) and the real path it has. A refusal is
# one line "NAME: ..." and status 2; on standard error, unless that is the
# file refused: then on the terminal, or nowhere. Perl, not Python: it runs
# at every entry's start, before set-up (perl-base is part of every Debian).
use strict;
use warnings;
use Cwd qw(abs_path);

my $root = abs_path(__FILE__ =~ s{/[^/]*$}{}r . "/..");
my (@places, @caches, @markers, %status);
open(my $table, "<", "$root/scripts/kit.tsv") or die "kitFiles: cannot read $root/scripts/kit.tsv: $!\n";
while (<$table>) {
    chomp;
    next if /^#/ || !length;
    my ($kind, @rest) = split /\t/;
    if ($kind eq "place") {
        (my $re = quotemeta $rest[0]) =~ s/\\\*/.*/g;
        push @places, [qr/^$re$/, $rest[1]];
    } elsif ($kind eq "cache") {
        my $base = $ENV{XDG_CACHE_HOME} || (($ENV{HOME} // "/") . "/.cache");
        push @caches, ["$base/$rest[0]", $rest[1]];
    } elsif ($kind eq "env") {
        push @caches, [$ENV{$rest[0]}, $rest[1]] if $ENV{$rest[0]};
    } elsif ($kind eq "marker") {
        push @markers, $rest[0];
    } elsif ($kind eq "status") {
        $status{$rest[0]} = $rest[1];
    }
}
close $table;
# The cache folders by their real paths (they may lie behind a link).
for (@caches) { $_->[0] = real($_->[0]) }

my $entry = "kit";
my @asks;
while (@ARGV) {
    my $option = shift @ARGV;
    if ($option eq "--entry") { $entry = shift @ARGV }
    elsif ($option eq "--fd") { push @asks, ["fd", shift @ARGV, shift @ARGV] }
    elsif ($option eq "--name" || $option eq "--folder") { push @asks, [substr($option, 2), splice(@ARGV, 0, 3)] }
    else { die "usage: kitFiles.pl --entry NAME [--fd N WHAT]... [--name WHAT SHOWN PATH]... [--folder WHAT SHOWN PATH]\n" }
}

for my $ask (@asks) {
    my ($kind, @what) = @$ask;
    my ($line, $identity) = $kind eq "fd" ? judge_fd(@what) : $kind eq "name" ? judge_name(@what) : judge_folder(@what);
    refuse($line, $identity) if $line;
}
exit 0;

# The real path of a name, whether or not it exists: links followed as
# opening it to write would follow them (a dangling link to the name it
# would make), missing parts added to the real path of what exists.
sub real {
    my ($path) = @_;
    my $missing = "";
    for (my $hops = 0; $hops < 40; $hops++) {
        my $found = abs_path($path);
        if (defined $found && (-e $found || !$missing && !-l $path)) {
            return tidy($found . $missing);
        }
        if (-l $path) {
            my $to = readlink $path;
            $path = $to =~ m{^/} ? $to : ($path =~ s{[^/]*$}{}r) . $to;
            next;
        }
        # The last part does not exist: the folder it would be made in.
        my ($folder, $name) = $path =~ m{^(.*?)/*([^/]+)/*$} or return undef;
        $missing = "/$name$missing";
        $path = length $folder ? $folder : ".";
    }
    return undef;
}

# A path without "." and ".." parts (only the missing tail can have them).
sub tidy {
    my @kept;
    for (split m{/+}, $_[0]) {
        next if $_ eq "" || $_ eq ".";
        if ($_ eq "..") { pop @kept } else { push @kept, $_ }
    }
    return "/" . join("/", @kept);
}

# The top folder of the checkout of the project that holds path (or is it).
sub checkout_of {
    my ($path) = @_;
    return undef if $path !~ m{^/};
    for (my $dir = $path; ; $dir =~ s{/[^/]*$}{}) {
        my $top = length $dir ? $dir : "/";
        return $top if !grep { !-e "$top/$_" } @markers;
        return undef if $top eq "/";
    }
}

my %tracked;    # checkout => { path => 1 }, or undef without git
sub tracked_in {
    my ($top) = @_;
    return $tracked{$top} if exists $tracked{$top};
    my %files;
    if (open(my $git, "-|", "git", "-C", $top, "ls-files", "-z")) {
        local $/ = "\0";
        while (my $name = <$git>) { chomp $name; $files{"$top/$name"} = 1 }
        close $git or %files = ();
    }
    return $tracked{$top} = %files ? \%files : undef;
}

# What of the kit's the real path is ("" when nothing): a place of a
# checkout (tracked files only when exists), the cache folders.
sub kit_what {
    my ($real, $exists) = @_;
    for (@caches) {
        my ($place, $what) = @$_;
        return $what if defined $place && ($real eq $place || index($real, "$place/") == 0);
    }
    my $top = checkout_of($real) // return "";
    my $whose = $top eq $root ? "" : " of another checkout of the project, $top";
    return "the checkout$whose itself" if $real eq $top;
    my ($first) = substr($real, length($top) + ($top eq "/" ? 0 : 1)) =~ m{^([^/]*)};
    for (@places) { return "$_->[1]$whose" if $first =~ $_->[0] }
    if ($exists) {
        my $files = tracked_in($top);
        # Without git every file of the checkout counts.
        return $top eq $root ? "tracked in the checkout" : "tracked in another checkout of the project, $top"
            if !$files || $files->{$real};
    }
    return "";
}

# A file with more names than one: is one of them the kit's? Its identity
# looked up among the kit's files (this checkout's and the one its path is
# in, the cache folders), on its device only. Costs a walk, and runs only
# for such a file.
sub hard_link_what {
    my ($dev, $ino, $top) = @_;
    my %found;
    for my $checkout (grep { defined } $root, $top) {
        my $files = tracked_in($checkout);
        for my $name ($files ? keys %$files : ()) {
            my @st = lstat $name or next;
            return $checkout eq $root ? "tracked in the checkout" : "tracked in another checkout of the project, $checkout"
                if $st[0] == $dev && $st[1] == $ino;
        }
        opendir(my $dh, $checkout) or next;
        for my $entry (readdir $dh) {
            next if $entry eq "." || $entry eq "..";
            for (@places) {
                next unless $entry =~ $_->[0];
                return $_->[1] if walk_finds("$checkout/$entry", $dev, $ino);
            }
        }
    }
    for (@caches) { return $_->[1] if defined $_->[0] && walk_finds($_->[0], $dev, $ino) }
    return "";
}

sub walk_finds {
    my ($path, $dev, $ino) = @_;
    my @st = lstat $path or return 0;
    return 0 if $st[0] != $dev;
    return $st[1] == $ino if !-d _;
    opendir(my $dh, $path) or return 0;
    my @entries = grep { $_ ne "." && $_ ne ".." } readdir $dh;
    closedir $dh;
    for (@entries) { return 1 if walk_finds("$path/$_", $dev, $ino) }
    return 0;
}

# What of the kit's an existing file is, by its identity and its real path.
sub file_what {
    my ($dev, $ino, $nlink, $real) = @_;
    my $what = "";
    my $top;
    if (defined $real) {
        my @again = stat $real;
        if (@again && $again[0] == $dev && $again[1] == $ino) {
            $what = kit_what($real, 1);
            $top = checkout_of($real);
        }
    }
    $what ||= hard_link_what($dev, $ino, $top) if $nlink > 1;
    return $what;
}

sub judge_fd {
    my ($fd, $what) = @_;
    my @st = stat "/proc/self/fd/$fd" or return;
    return unless -f _;
    my $real = readlink "/proc/self/fd/$fd";
    my $kit = file_what(@st[0, 1, 3], $real);
    return unless $kit;
    return ("$what is $real, a file of the kit ($kit): the kit's own files are never overwritten", "$st[0]:$st[1]");
}

sub judge_name {
    my ($what, $shown, $name) = @_;
    my $kit;
    my $identity = "";
    if (my @st = stat $name) {
        return unless -f _;
        $kit = file_what(@st[0, 1, 3], real($name));
        $identity = "$st[0]:$st[1]";
    } else {
        # Not there yet: where it would be made decides.
        $kit = kit_what(real($name) // return, 0);
    }
    return unless $kit;
    return ("$what $shown names a file of the kit ($kit): the kit's own files are never overwritten", $identity);
}

sub judge_folder {
    my ($what, $shown, $name) = @_;
    my $real = real($name) // return;
    if (my $top = checkout_of($real)) {
        if ($real eq $top) {
            my $whose = $top eq $root ? "the checkout itself" : "another checkout of the project";
            return "$what $shown is $whose: name a folder outside it";
        }
        my $rel = substr($real, length($top) + ($top eq "/" ? 0 : 1));
        return if $top eq $root && $rel eq "dist";    # the release's own
        my $kit = kit_what($real, 0);
        return "$what $shown is a folder of the kit ($kit): name a folder of your own" if $kit;
        # In the checkout a release makes changes, unless git ignores them.
        my $ignored = system("git", "-C", $top, "check-ignore", "-q", "--", "$rel/") == 0;
        return "$what $shown is in the checkout $top, in $rel, which git does not ignore: "
            . "name a folder outside the checkout, or one .gitignore lists" unless $ignored;
        return;
    }
    my $kit = kit_what($real, 0);
    return "$what $shown is a folder of the kit ($kit): name a folder of your own" if $kit;
    return;
}

# The line, and status 2. Standard error that is itself the file refused
# gets nothing: the terminal gets the line, if there is one.
sub refuse {
    my ($line, $identity) = @_;
    my @err = stat "/proc/self/fd/2";
    my $out;
    if (@err && $identity && "$err[0]:$err[1]" eq $identity) {
        open($out, ">", "/dev/tty") or exit $status{refused};
    } else {
        $out = \*STDERR;
    }
    print $out "$entry: $line\n";
    exit $status{refused};
}
