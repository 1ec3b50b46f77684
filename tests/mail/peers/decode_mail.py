# Independent decoder for the mail tests: reads one raw message (the file
# named first) with Python's email package and nkf, and prints one line per
# field, "name=" followed by the field's UTF-8 bytes in hex.
import email, email.policy, subprocess, sys
from email.header import decode_header, make_header

raw = open(sys.argv[1], 'rb').read()
msg = email.message_from_bytes(raw, policy=email.policy.default)

def out(name, value):
    if isinstance(value, str):
        value = value.encode('utf-8')
    print(f'{name}={value.hex()}')

def nkf(data):
    return subprocess.run(['nkf', '-w', '-m'], input=data, capture_output=True, check=True).stdout

def unfold(text):
    return str(make_header(decode_header(text)))

out('subject', str(msg['subject']))
out('from', str(msg['from']))
out('to', str(msg['to']))
out('cc', str(msg['cc'] or ''))
out('bcc', str(msg['bcc'] or ''))
out('date', str(msg['date']))
raw_subject = email.message_from_bytes(raw, policy=email.policy.compat32)['subject']
out('nkf_subject', nkf(('Subject: ' + raw_subject + '\n').encode('ascii')).decode('utf-8').strip()[len('Subject: '):])
plain = msg.get_body(('plain',))
out('text', plain.get_content())
out('nkf_text', nkf(plain.get_payload(decode=True)))
html = msg.get_body(('html',))
out('html', html.get_content() if html is not None else '')
for part in msg.iter_attachments():
    name = part.get_filename()
    out('filename', unfold(name) if name else '')
    out('type', part.get_content_type())
    out('data', part.get_content())
